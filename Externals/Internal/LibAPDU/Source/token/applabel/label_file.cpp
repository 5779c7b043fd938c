/*
 * Holds the label-file helpers, each of which selects the file through the applet's facets file
 * system and so leaves it selected.
 */
#include "applabel/label_file.h"

#include "libapdu.helper.h"

namespace libapdu {

const path LABEL_PATH = {0x0002};

void refuseLongLabel(const bytes& label, const char* file, unsigned long long line) {
    // The default arguments take the caller's file and line, so the error points at the facet that
    // refused.
    if (label.size() > LABEL_FILE_MAX) Raise(0x6B00, file, line);
}

bytes readLabelFile(IApplet* applet, const path& file) {
    applet->facetsFs()->select(file);
    return FileRead(AppletToFacetsAdapter(applet));
}

bool selectLabelFileIfPresent(IApplet* applet, const path& file) {
    try {
        applet->facetsFs()->select(file);
    } catch (const IException& e) {
        // Only file-not-found becomes false; every other error code is rethrown.
        if (e.code() == 0x6A82) return false;
        throw;
    }
    return true;
}

std::optional<bytes> readLabelFileIfPresent(IApplet* applet, const path& file) {
    // An existing empty file gives an empty label, not nothing.
    if (!selectLabelFileIfPresent(applet, file)) return std::nullopt;
    return FileRead(AppletToFacetsAdapter(applet));
}

}  // namespace libapdu

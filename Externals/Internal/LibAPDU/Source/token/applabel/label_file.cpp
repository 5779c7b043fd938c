#include "applabel/label_file.h"

#include "libapdu.helper.h"

namespace libapdu {

const path LABEL_PATH = {0x0002};

void refuseLongLabel(const bytes& label, const char* file, unsigned long long line) {
    if (label.size() > LABEL_FILE_MAX) Raise(0x6B00, file, line);
}

bytes readLabelFile(IApplet* applet, const path& file) {
    applet->fs()->select(file);
    return FileRead(AppletToAdapter(applet));
}

}  // namespace libapdu

#include "applabel/label_karo.h"

#include <algorithm>

#include "applabel/label_file.h"
#include "libapdu.helper.h"

namespace libapdu {

const path CLabelKaro::PATH_TOKENINFO = {0x8000, 0xAAAA};

namespace {

const path LABEL_DIR = {0x8000};

}  // namespace

CLabelKaro::CLabelKaro(IApplet* applet) : CLabelCommon(applet) {}

bytes CLabelKaro::read() { return readLabelFile(applet(), PATH_TOKENINFO); }

void CLabelKaro::write(const bytes& label) {
    refuseLongLabel(label);
    if (std::find(label.begin(), label.end(), 0x00) != label.end()) Raise(0x6B00);

    // The old label is held until the new file is complete; a token that has none yet is no
    // failure.
    const std::optional<bytes> old = readLabelFileIfPresent(applet(), PATH_TOKENINFO);
    if (old) deleteOldFile(*old);
    try {
        makeFile(label);
    } catch (...) {
        putBack(old);
        throw;
    }
}

void CLabelKaro::deleteOldFile(const bytes& old) {
    // A delete answered with an error may still have been carried out (its answer lost):
    // only when the file is in fact gone is it made again.
    auto restoreIfGone = [&] {
        bestEffort([&] {
            if (!selectLabelFileIfPresent(applet(), PATH_TOKENINFO)) makeFile(old);
        });
    };
    try {
        applet()->fs()->remove();
    } catch (const IException& e) {
        if (e.code() == 0x6A82) return;
        restoreIfGone();
        throw;
    } catch (...) {
        restoreIfGone();
        throw;
    }
}

void CLabelKaro::makeFile(const bytes& label) {
    // The directory usually exists already; if it cannot be made, the create below says so.
    try {
        const CAdapter a = adapter();
        FileCreatePath(a, LABEL_DIR, FileMakeDirInfo(a));
    } catch (const IException&) {
    }
    const CAdapter a = adapter();
    FileCreateAndWrite(a, PATH_TOKENINFO,
                       FileMakeFileInfo(a, static_cast<u16>(label.size()), false), label);
}

void CLabelKaro::putBack(const std::optional<bytes>& old) {
    bestEffort([&] {
        if (selectLabelFileIfPresent(applet(), PATH_TOKENINFO)) applet()->fs()->remove();
    });
    if (old) bestEffort([&] { makeFile(*old); });
}

}  // namespace libapdu

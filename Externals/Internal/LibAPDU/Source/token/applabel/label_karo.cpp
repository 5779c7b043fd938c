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

    // The old file goes first; a token that has none yet is no failure.
    try {
        applet()->fs()->select(PATH_TOKENINFO);
        applet()->fs()->remove();
    } catch (const IException& e) {
        if (e.code() != 0x6A82) throw;
    }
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

}  // namespace libapdu

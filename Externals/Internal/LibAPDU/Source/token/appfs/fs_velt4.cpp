/*
 * Velt4 creation hands its own CREATE FILE template to the shared Velt create.
 */
#include "appfs/fs_velt4.h"

namespace libapdu {

CFSVelt4::CFSVelt4(IApplet* applet) : CFSVelt(applet) {}

void CFSVelt4::create(u16 fid, CFileInfo info) {
    // Outer tag 62, the descriptor byte alone in 82, and 85 holding one zero byte.
    static const CreateTemplate layout = {0x62, {}, {0x00}};
    createWith(layout, fid, info);
}

}  // namespace libapdu

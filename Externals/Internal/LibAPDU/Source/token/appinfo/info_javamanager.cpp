#include "appinfo/info_javamanager.h"

namespace libapdu {

CInfoJavaManager::CInfoJavaManager(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoJavaManager::version(u8) {
    // GET DATA of the production life-cycle data (tag 9F7F); every selector reads the same.
    bytes command;
    command << 0x80 << 0xCA << 0x9F << 0x7F << 0x00;
    bytes answer(256, 0);
    send(command, answer);
    checkSW(answer);
    if (answer.size() < 13) Raise(0x6281);
    return bytes{answer[12], answer[11]};
}

}  // namespace libapdu

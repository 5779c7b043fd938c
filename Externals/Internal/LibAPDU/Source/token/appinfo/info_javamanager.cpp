#include "appinfo/info_javamanager.h"

#include "appinfo/get_data_element.h"

namespace libapdu {

namespace {
// The release level sits at answer bytes 11 and 12, which are data only when the answer
// carries at least 13 data bytes before its status word: anything shorter would hand out
// SW1 SW2 as the version.
const std::size_t VERSION_DATA_NEEDED = 13;
const u8 TAG_ID = 0x46;
const u8 TAG_VALUE = 0x01;
const u8 VALUE_ITEM = 2;
}  // namespace

CInfoJavaManager::CInfoJavaManager(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoJavaManager::getData(u8 cla, u8 p1, u8 p2) {
    bytes command;
    command << cla << 0xCA << p1 << p2 << 0x00;
    bytes answer(256, 0);
    send(command, answer);
    checkSW(answer);
    return answer;
}

bytes CInfoJavaManager::version(u8) {
    // The production life-cycle data, tag 9F7F.
    const bytes answer = getData(0x80, 0x9F, 0x7F);
    if (answer.size() < VERSION_DATA_NEEDED + 2) Raise(0x6281);
    return bytes{answer[12], answer[11]};
}

bytes CInfoJavaManager::id(u8) { return getDataElement(getData(0x80, 0x00, TAG_ID), {TAG_ID}); }

bytes CInfoJavaManager::value(u8 n) {
    if (n != VALUE_ITEM) return bytes();
    return getDataElement(getData(0x00, 0x00, TAG_VALUE), {TAG_VALUE});
}

}  // namespace libapdu

#include "applet_common.h"

namespace libapdu {

bytes CAppletCommon::selectCommand(const bytes& aid) {
    bytes command;
    command << 0x00 << 0xA4 << 0x04 << 0x00;
    add_1(command, aid);
    return command;
}

u16 CAppletCommon::rawStatus(const bytes& answer) {
    const std::size_t n = answer.size();
    if (n < 2) return 0;
    return static_cast<u16>((answer[n - 2] << 8) | answer[n - 1]);
}

void CAppletCommon::selectAid(const bytes& aid) {
    bytes answer = answerBuffer();
    send(selectCommand(aid), answer);
    checkSW(answer);
}

bool CAppletCommon::probeAid(ISender* sender, const bytes& aid) {
    bytes answer = answerBuffer();
    sender->send(selectCommand(aid), answer);
    return rawStatus(answer) == 0x9000;
}

}  // namespace libapdu

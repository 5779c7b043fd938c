#include "applet_common.h"

namespace libapdu {

bytes CAppletCommon::selectCommand(const bytes& aid) {
    bytes command;
    command << 0x00 << 0xA4 << 0x04 << 0x00;
    add_1(command, aid);
    return command;
}

// The presence probes read the status word the generic way, whatever the family's facet.
u16 CAppletCommon::rawStatus(const bytes& answer) { return IAppError().extractSW(answer); }

void CAppletCommon::selectAid(const bytes& aid) {
    bytes answer = answerBuffer();
    sendMoving(selectCommand(aid), answer);
    checkSW(answer);
}

bool CAppletCommon::probeAid(ISender* sender, const bytes& aid) {
    bytes answer = answerBuffer();
    sender->send(selectCommand(aid), answer);
    return rawStatus(answer) == 0x9000;
}

}  // namespace libapdu

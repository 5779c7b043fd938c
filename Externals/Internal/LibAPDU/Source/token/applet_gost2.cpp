#include "applet_gost2.h"

#include "appcry/cry_gost2.h"
#include "appfs/fs_gost2.h"
#include "appinfo/info_gost2.h"
#include "applabel/label_gost2.h"
#include "apperror/error_gost2.h"
#include "apppin/pin_gost2.h"
#include "appsession/session_gost2.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x01, 0x01};
}

CAppletGost2::CAppletGost2(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorGost2());
    installFs<CFSGost2>();
    install<CPinGost2>(m_pin);
    install<CInfoGost2>(m_info);
    install<CLabelGost2>(m_label);
    install<CSessionGost2>(m_session);
    install<CCryGost2>(m_crypto);
}

bool CAppletGost2::checkIfExist(ISender* sender) { return probeAid(sender, APPLET_ID); }

void CAppletGost2::selectTokenApp() { selectAid(APPLET_ID); }

void CAppletGost2::init() {
    bytes command;
    command << 0x80 << 0x38 << 0x20 << 0x00 << 0x00;
    bytes answer(35, 0);
    send(command, answer);
    checkSW(answer);
    // A record of kind 2 carries 32 data bytes, or 33 from format 7 on; other kinds are not
    // checked. Only 9000 passes checkSW on this family, so the two bytes read are there.
    if (answer.size() < 2 || answer[0] != 2) return;
    const std::size_t needed = answer[1] < 7 ? 34 : 35;
    if (answer.size() < needed) Raise(0x6281);
}

}  // namespace libapdu

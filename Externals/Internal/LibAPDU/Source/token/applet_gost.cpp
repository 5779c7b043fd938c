/*
 * Builds the Gost applet with its family's facets and finds and selects it by AID. At init it
 * sends one status request, and the answer must reach a minimum length.
 */
#include "applet_gost.h"

#include "appfs/fs_gost.h"
#include "appinfo/info_gost.h"
#include "applabel/label_gost.h"
#include "apperror/error_gost.h"
#include "apppack/pack_gost.h"
#include "apppin/pin_gost.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x04, 0x48, 0x01, 0x01, 0x01, 0x06, 0x02};
// The applet's status record must hold at least this many bytes, status word included.
const std::size_t MIN_STATUS_ANSWER = 16;
}  // namespace

CAppletGost::CAppletGost(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorGost());
    installFs<CFSGost>();
    install<CPinGost>(m_pin);
    install<CInfoGost>(m_info);
    install<CLabelGost>(m_label);
    install<CPackGost>(m_pack);
}

bool CAppletGost::checkIfExist(ISender* sender) { return probeAid(sender, APPLET_ID); }

void CAppletGost::selectTokenApp() { selectAid(APPLET_ID); }

void CAppletGost::init() {
    bytes command;
    // Class 80, instruction 15, P1 10, P2 00, then one data byte 01, with no Le.
    command << 0x80 << 0x15 << 0x10 << 0x00 << 0x01 << 0x01;
    bytes answer = answerBuffer();
    send(command, answer);
    checkSW(answer);
    // checkSW runs first, so a short answer with an accepted status word is still raised as
    // 0x6400. With the 16-byte minimum, at least 14 data bytes must come back.
    if (answer.size() < MIN_STATUS_ANSWER) Raise(0x6400);
}

}  // namespace libapdu

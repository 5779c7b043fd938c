/*
 * Builds the Velt applet for four token types, told apart by their answer-to-reset.
 * First-generation tokens get the older file-system, PIN and key facets, and the newer tokens get
 * their 4 counterparts. init reads a state byte while the admin directory is selected, returns to
 * the root and starts the application when the byte asks for it. Only then does it install a key
 * facet chosen by the FIPS mode.
 */
#include "applet_velt.h"

#include "appcry/cry_velt.h"
#include "appcry/cry_velt4.h"
#include "appcry/cry_velt4fips.h"
#include "appfs/fs_velt.h"
#include "appfs/fs_velt4.h"
#include "appinfo/info_velt.h"
#include "applabel/label_velt.h"
#include "apperror/error_velt.h"
#include "apppack/pack_velt.h"
#include "apppin/pin_velt.h"
#include "apppin/pin_velt4.h"

namespace libapdu {

namespace {
const path ADMIN_PATH = {0x3F00, 0x6666};
const path ROOT_PATH = {0x3F00};
// First byte of the GET DATA 0183 answer on tokens that must be told to start their
// application.
const u8 NEEDS_START = 0x10;

bool isFirstGeneration(const TTokenType* type) {
    return type == &TTokenType::TBrennicVelt16 || type == &TTokenType::TBrennicVelt32;
}
bool isVelt4(const TTokenType* type) {
    return type == &TTokenType::TBrennicVelt42 || type == &TTokenType::TBrennicVelt42b;
}
}  // namespace

bool CAppletVelt::isVelt(const TTokenType* type) {
    return isFirstGeneration(type) || isVelt4(type);
}

CAppletVelt::CAppletVelt(ISender* sender) : CAppletCommon(sender) {
    const TTokenType* type = TTokenType::fromAtr(sender->atr());
    // Any other token is refused with 0xFACE before any facet is installed.
    if (!isVelt(type)) Raise(0xFACE);

    m_error.reset(new CErrorVelt());
    if (isFirstGeneration(type)) {
        installFs<CFSVelt>();
        install<CPinVelt>(m_pin);
    } else {
        installFs<CFSVelt4>();
        install<CPinVelt4>(m_pin);
    }
    install<CInfoVelt>(m_info);
    install<CLabelVelt>(m_label);
    install<CPackVelt>(m_pack);
    // The key-object facet of the newer tokens waits for init, which learns the FIPS mode.
    if (isFirstGeneration(type)) install<CCryVelt>(m_crypto);
}

bool CAppletVelt::checkIfExist(ISender* sender) {
    return isVelt(TTokenType::fromAtr(sender->atr()));
}

void CAppletVelt::init() {
    facetsFs()->select(ADMIN_PATH);

    bytes getData;
    // GET DATA with tag 0183 and Le 00, sent while 3F00 6666 is selected.
    getData << 0x00 << 0xCA << 0x01 << 0x83 << 0x00;
    bytes state = answerBuffer();
    send(getData, state);
    checkSW(state);

    // The root is selected again whether or not the application needs starting.
    facetsFs()->select(ROOT_PATH);

    // An empty answer, or any other first byte, skips the start command.
    if (!state.empty() && state[0] == NEEDS_START) {
        bytes start;
        start << 0x80 << 0x10 << 0x00 << 0x00;
        // The start command has no data and no Le, so its answer is only the two-byte status word.
        bytes answer(2, 0);
        send(start, answer);
        checkSW(answer);
    }

    // The FIPS flag is read only after the state check and any start command.
    if (info()->isFips())
        install<CCryVelt4Fips>(m_crypto);
    else
        install<CCryVelt4>(m_crypto);
}

}  // namespace libapdu

/*
 * Builds the Karo applet, which is recognised by its answer-to-reset instead of a SELECT. Because
 * the class does not derive from CAppletCommon, the constructor sets the sender itself.
 */
#include "applet_karo.h"

#include "appfs/fs_karo.h"
#include "appinfo/info_karo.h"
#include "applabel/label_karo.h"
#include "apperror/error_karo.h"
#include "apppin/pin_karo.h"

namespace libapdu {

CAppletKaro::CAppletKaro(ISender* sender) {
    m_sender = sender;
    m_error.reset(new CErrorKaro());
    installFs<CFSKaro>();
    install<CInfoKaro>(m_info);
    install<CPinKaro>(m_pin);
    install<CLabelKaro>(m_label);
}

bool CAppletKaro::checkIfExist(ISender* sender) {
    return TTokenType::fromAtr(sender->atr()) == &TTokenType::TBrennicKaro;
}

void CAppletKaro::init() {
    // Raises 0xFACE when the sender's answer-to-reset does not map to the Karo type.
    if (TTokenType::fromAtr(sender()->atr()) != &TTokenType::TBrennicKaro) Raise(0xFACE);
}

}  // namespace libapdu

#include "CardCall.h"

namespace BRNC {
namespace APDUSupport {

CCardCall::CCardCall(CAPDUTokenModule& module, long long tokenKey, ICardIdentity& identity,
                     jobject card)
    : m_key(tokenKey),
      m_tokenTurn(module.turns(), module.TokenTurn(tokenKey)),
      m_cardTurn(),
      m_token() {
    if (card != nullptr)
        m_cardTurn.emplace(module.cards(), identity, card, CCardTurn::Kind::Call, tokenKey);
    // Destroyed while this call waited: the handle is unknown by now, or names another token.
    m_token = module.GetTokenOfTurn(tokenKey, m_tokenTurn.turn());
}

void CCardCall::catchUp() {
    if (!m_cardTurn) return;
    switch (m_cardTurn->enter(m_key)) {
        case CCardTurn::CatchUp::Nothing:
            break;
        case CCardTurn::CatchUp::Forget:
            m_token->forgetCard();
            break;
        case CCardTurn::CatchUp::SelectApplet:
            m_token->selectAppletAgain();
            m_cardTurn->appletSelected(m_key);
            break;
    }
}

}  // namespace APDUSupport
}  // namespace BRNC

#include "CardCall.h"

namespace BRNC {
namespace APDUSupport {

CCardCall::CCardCall(CAPDUTokenModule& module, long long tokenKey, ICardIdentity& identity,
                     jobject card)
    : m_tokenTurn(module.TokenTurn(tokenKey)), m_token() {
    if (card != nullptr)
        m_turns.emplace(module.cards(), identity, card, tokenKey, *m_tokenTurn);
    else
        m_tokenOnly.emplace(module.turns(), m_tokenTurn);
    // Destroyed while this call waited: the handle is unknown by now, or names another token.
    m_token = module.GetTokenOfTurn(tokenKey, m_tokenTurn);
}

void CCardCall::catchUp() {
    if (!m_turns) return;
    switch (m_turns->catchUp()) {
        case CCardTurn::CatchUp::Nothing:
            break;
        case CCardTurn::CatchUp::Forget:
            m_token->forgetCard();
            break;
        case CCardTurn::CatchUp::SelectApplet:
            m_token->selectAppletAgain();
            break;
    }
    m_turns->caughtUp();
}

}  // namespace APDUSupport
}  // namespace BRNC

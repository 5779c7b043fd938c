// One call on a token, Java aside: the token's turn, then its card's turn, the token itself,
// and what the token must catch up on before it sends anything. The native methods wrap it in
// CTokenCall, which binds the call's Java references; tests drive it with plain cards.
#pragma once

#include <jni.h>

#include <memory>
#include <optional>

#include "APDUTokenModule.h"
#include "CardTurns.h"
#include "TokenTurn.h"
#include "sh_ptr.h"

namespace BRNC {
namespace APDUSupport {

class CCardCall {
public:
    // Waits for the token, then for `card`; a token destroyed meanwhile raises the
    // unknown-handle error. A call without a card reaches none and takes no card's turn: its
    // sender refuses it.
    CCardCall(CAPDUTokenModule& module, long long tokenKey, ICardIdentity& identity, jobject card);
    CCardCall(const CCardCall&) = delete;
    CCardCall& operator=(const CCardCall&) = delete;

    // Once the token can reach the card and before anything else is sent: a token that
    // another party's commands may have left behind forgets what it read of the card, and
    // selects its applet again when the card may be on another one.
    void catchUp();

    libapdu::IToken& token() { return *m_token.get(); }

private:
    // Kept alive for the call, even when the token is destroyed meanwhile.
    std::shared_ptr<CTurns::Turn> m_tokenTurn;
    // The token's turn and its card's, or for a call without a card the token's alone.
    std::optional<CCardTurn> m_turns;
    std::optional<CTokenTurn> m_tokenOnly;
    sh_ptr<libapdu::IToken> m_token;
};

}  // namespace APDUSupport
}  // namespace BRNC

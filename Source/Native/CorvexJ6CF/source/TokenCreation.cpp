// Opening a token: a sender over the Java card, then the probe and the model gate.
#include <memory>

#include "APDUTokenModule.h"
#include "CardTurns.h"
#include "DeliverableSettings.h"
#include "JavaCardIdentity.h"
#include "JavaSteps.h"
#include "TokenProbe.h"

namespace BRNC {
namespace APDUSupport {

// The new token is nobody else's until it is registered, so its probe runs under its card's
// turn alone: creating a token holds up the creations and calls on its card, and nothing on
// other cards, nor the destruction of any token.
long long CAPDUTokenModule::CreateToken(JNIEnv* env, jobject card) {
    // The turns go by the card itself, whichever of its Java objects the call brings.
    const CLocalRef oneCard(env, OneCardOf(env, card));
    CCardTurn turn(m_cardTurns, CJavaCardIdentity::of(env),
                   oneCard.get() != nullptr ? oneCard.get() : card, CCardTurn::Kind::Creation);
    std::unique_ptr<libapdu::ISender> owned(new DeliverableSender(env, card));
    DeliverableSender* sender = static_cast<DeliverableSender*>(owned.get());
    // From here the token owns the sender; on any failure below, this last reference deletes
    // both and nothing of the attempt remains.
    sh_ptr<libapdu::IToken> token(libapdu::IToken::create(owned).release());

    // The gate reads the chip through a sender of its own over the same card.
    const SenderFactory chipReader = [env, card] {
        return std::unique_ptr<libapdu::ISender>(new DeliverableSender(env, card));
    };
    const libapdu::u16 chosen = ChooseApplet(*token.get(), chipReader, NO_APPLET_ERROR);

    sender->select_applet(chosen);
    token->switchToApplet(chosen);
    // This call's Java references die with it; every later call binds its own.
    sender->UpdateJavaParameters(nullptr, nullptr);
    const long long handle = NewTokenHandle();
    RegisterToken(handle, token, chosen);
    // The card is on the new token's applet now, and every other token of the card reads it
    // afresh.
    turn.madeToken(handle, chosen);
    return handle;
}

}  // namespace APDUSupport
}  // namespace BRNC

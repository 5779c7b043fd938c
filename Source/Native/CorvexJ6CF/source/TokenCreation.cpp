// Opening a token: a sender over the Java card, then the probe and the model gate.
#include <memory>
#include <mutex>

#include "APDUTokenModule.h"
#include "DeliverableSettings.h"
#include "TokenProbe.h"

namespace BRNC {
namespace APDUSupport {

// The new token is nobody else's until it is registered, so its probe runs under the
// creations' own lock alone: creating a token never holds up the calls on other tokens, nor
// their destruction, while a second creation, perhaps on the same card, waits its turn.
long long CAPDUTokenModule::CreateToken(JNIEnv* env, jobject card) {
    std::lock_guard<std::recursive_mutex> turn(m_creationLock);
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
    RegisterToken(handle, token);
    return handle;
}

}  // namespace APDUSupport
}  // namespace BRNC

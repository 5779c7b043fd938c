// The OpenCard Framework transport: every command of the token library goes to the card
// through the card service of the native call in progress.
#pragma once

#include <jni.h>

#include "JavaSteps.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

class OCFSender : public libapdu::ISender {
public:
    // Checks that the card service gives a card channel with a sendCommandAPDU method and
    // offers allocateCardChannel and releaseCardChannel; 0x6B00 otherwise.
    OCFSender(JNIEnv* env, jobject cardService);
    ~OCFSender() override;
    OCFSender(const OCFSender&) = delete;
    OCFSender& operator=(const OCFSender&) = delete;

    // The environment and card service of the call that is about to use this sender. A call
    // without either is refused with 0x6B00 and the binding in place stays; null for both is
    // the module letting go of a finished call's references.
    void UpdateJavaParameters(JNIEnv* env, jobject cardService);

    // Hands the command to the card service exactly as built. Any failed Java step (an
    // exception, which is cleared, or a null result) raises 0x6B00 and leaves the answer as
    // the caller passed it.
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    // The answer-to-reset of the service's card; empty when any step to it fails.
    libapdu::bytes atr() override;
    // Reader control requests are not offered through a card service: the interface's
    // answer, 0xFACE, stands.
    virtual void select_applet(unsigned short id);

private:
    unsigned short m_appletId;
    JNIEnv* m_env;
    jobject m_card;
    // Every call brings its own card-service object: each method is kept with the class it
    // was found on and used only on objects of that class, and looked up again on an object
    // of another class. The classes are held by global references, released when the
    // sender goes.
    CJavaMethod m_getCardChannelMethodID;
    CJavaMethod m_sendAPDUMethodID;
    CJavaMethod m_getBufferMethodID;
    CNamedJavaMethod m_makeCommandMethodID;
    // Looked up only to refuse a card service that lacks them; never called.
    jmethodID m_allocateCardChannelMethodID;
    jmethodID m_releaseCardChannelMethodID;
};

// The SmartCard of the card service, as a new local reference: every service of one card
// gives that card's one SmartCard. Null, with no Java exception left pending, when the
// service gives none.
jobject SmartCardOf(JNIEnv* env, jobject cardService);

}  // namespace APDUSupport
}  // namespace BRNC

// The javax.smartcardio transport: every command of the token library goes to the card
// through the Java Card object of the native call in progress.
#pragma once

#include <jni.h>

#include "JavaSteps.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

class J6CFSender : public libapdu::ISender {
public:
    // Checks that the card offers a basic channel with a transmit method; 0x6B00 otherwise.
    J6CFSender(JNIEnv* env, jobject card);
    ~J6CFSender() override;
    J6CFSender(const J6CFSender&) = delete;
    J6CFSender& operator=(const J6CFSender&) = delete;

    // The environment and card of the call that is about to use this sender; null for none.
    void UpdateJavaParameters(JNIEnv* env, jobject card);

    // A failed Java step (an exception thrown, a null result) clears the Java exception and
    // raises 0xFFFF; the answer is then left as the caller passed it.
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    // Empty when the card gives none.
    libapdu::bytes atr() override;
    // No reader control channel is reached through the card object: `control` keeps the
    // transport interface's answer, 0xFACE, so no caller takes an untouched output for the
    // reader's.
    virtual void select_applet(unsigned short id);

private:
    void sendAsCommandAPDU(const CJavaSteps& step, jobject channel, const libapdu::bytes& command,
                           libapdu::bytes& answer);
    void sendAsBytes(const CJavaSteps& step, jobject channel, const libapdu::bytes& command,
                     libapdu::bytes& answer);

    unsigned short m_appletId;
    JNIEnv* m_env;
    jobject m_card;
    // Every call brings its own card object; the methods are kept with the classes they were
    // found on and used only on objects of those classes, so that an exchange on the usual
    // card, channel and answer looks nothing up. The classes are held by global references,
    // released when the sender goes.
    CJavaMethod m_getCardChannelMethodID;
    CJavaMethod m_sendAPDUMethodID;
    CJavaMethod m_sendBytesMethodID;
    CJavaMethod m_getBytesMethodID;
    CNamedJavaMethod m_makeCommandMethodID;
    CNamedJavaMethod m_wrapMethodID;
};

}  // namespace APDUSupport
}  // namespace BRNC

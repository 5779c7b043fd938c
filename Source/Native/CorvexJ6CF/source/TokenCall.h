// A native call on one token: the module held, the token's and its card's turns taken
// (CCardCall), the call's Java environment and card bound to the token's sender until the
// call ends, and the token brought up to date with the card before it sends anything. A call
// refused its turn (ERROR_TOKEN_BUSY, ERROR_WAIT_CIRCLE) binds nothing. Between calls the
// sender holds no Java references.
#pragma once

#include <jni.h>

#include "APDUTokenModule.h"
#include "CardCall.h"
#include "JavaSteps.h"

namespace BRNC {
namespace APDUSupport {

class CTokenCall {
public:
    CTokenCall(JNIEnv* env, jobject card, long long tokenKey);
    ~CTokenCall();
    CTokenCall(const CTokenCall&) = delete;
    CTokenCall& operator=(const CTokenCall&) = delete;

    CAPDUTokenModule* module() const { return m_use.module(); }

private:
    CModuleUse m_use;
    // What stands for the card that the call brings, for the length of the call.
    CLocalRef m_oneCard;
    CCardCall m_call;
    DeliverableSender* m_sender;
};

}  // namespace APDUSupport
}  // namespace BRNC

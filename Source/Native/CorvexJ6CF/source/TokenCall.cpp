#include "TokenCall.h"

#include "JavaCardIdentity.h"

namespace BRNC {
namespace APDUSupport {

CTokenCall::CTokenCall(JNIEnv* env, jobject card, long long tokenKey)
    // The turns go by the card itself, whichever of its Java objects the call brings.
    : m_oneCard(env, card != nullptr ? OneCardOf(env, card) : nullptr),
      m_call(*m_use.module(), tokenKey, CJavaCardIdentity::of(env),
             m_oneCard.get() != nullptr ? m_oneCard.get() : card),
      m_sender(CAPDUTokenModule::JavaSenderOf(m_call.token())) {
    m_sender->UpdateJavaParameters(env, card);
    try {
        m_call.catchUp();
    } catch (...) {
        m_sender->UpdateJavaParameters(nullptr, nullptr);
        throw;
    }
}

CTokenCall::~CTokenCall() {
    // This call's Java references die with it; the next call binds its own.
    m_sender->UpdateJavaParameters(nullptr, nullptr);
}

}  // namespace APDUSupport
}  // namespace BRNC

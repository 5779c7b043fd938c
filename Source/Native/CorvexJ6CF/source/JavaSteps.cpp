// Exception and local-reference discipline for every call into Java.
#include "JavaSteps.h"

#include <openssl/crypto.h>

namespace BRNC {
namespace APDUSupport {

bool ClearJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

CLocalFrame::CLocalFrame(JNIEnv* env, jint capacity) : m_env(env), m_pushed(false) {
    m_pushed = env->PushLocalFrame(capacity) == 0;
    if (!m_pushed) ClearJavaException(env);
}

CLocalFrame::~CLocalFrame() {
    if (m_pushed) m_env->PopLocalFrame(nullptr);
}

CWipedJavaBytes::~CWipedJavaBytes() {
    if (m_array == nullptr) return;
    jthrowable pending = m_env->ExceptionOccurred();
    if (pending != nullptr) m_env->ExceptionClear();
    const jsize length = m_env->GetArrayLength(m_array);
    void* elements = m_env->GetPrimitiveArrayCritical(m_array, nullptr);
    if (elements != nullptr) {
        OPENSSL_cleanse(elements, static_cast<std::size_t>(length));
        m_env->ReleasePrimitiveArrayCritical(m_array, elements, 0);
    } else {
        ClearJavaException(m_env);
    }
    if (pending != nullptr) {
        m_env->Throw(pending);
        m_env->DeleteLocalRef(pending);
    }
}

}  // namespace APDUSupport
}  // namespace BRNC

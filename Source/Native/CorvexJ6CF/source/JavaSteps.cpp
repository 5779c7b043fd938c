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

jmethodID CJavaSteps::methodOf(jobject object, const char* name, const char* signature) const {
    jclass type = (*this)(m_env->GetObjectClass(object));
    jmethodID method = (*this)(m_env->GetMethodID(type, name, signature));
    m_env->DeleteLocalRef(type);
    return method;
}

jbyteArray CJavaSteps::toJava(const libapdu::bytes& data) const {
    jbyteArray array = (*this)(m_env->NewByteArray(static_cast<jsize>(data.size())));
    if (!data.empty()) {
        m_env->SetByteArrayRegion(array, 0, static_cast<jsize>(data.size()),
                                  reinterpret_cast<const jbyte*>(data.data()));
        check();
    }
    return array;
}

libapdu::bytes CJavaSteps::fromJava(jbyteArray array, jsize count, std::size_t more) const {
    const jsize length = m_env->GetArrayLength(array);
    check();
    if (count < 0 || count > length) libapdu::Raise(m_failure);
    libapdu::bytes out;
    out.reserve(static_cast<std::size_t>(count) + more);
    out.resize(static_cast<std::size_t>(count));
    if (count > 0) {
        m_env->GetByteArrayRegion(array, 0, count, reinterpret_cast<jbyte*>(out.data()));
        check();
    }
    return out;
}

libapdu::bytes CJavaSteps::wholeFromJava(jbyteArray array, std::size_t more) const {
    const jsize length = m_env->GetArrayLength(array);
    check();
    return fromJava(array, length, more);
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

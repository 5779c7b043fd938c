// Exception and local-reference discipline for every call into Java.
#include "JavaSteps.h"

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

}  // namespace APDUSupport
}  // namespace BRNC

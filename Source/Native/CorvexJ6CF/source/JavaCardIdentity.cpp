#include "JavaCardIdentity.h"

#include "BridgeErrors.h"
#include "JavaSteps.h"

namespace BRNC {
namespace APDUSupport {

jobject CJavaCardIdentity::keep(jobject card) {
    jobject kept = m_env->NewGlobalRef(card);
    if (ClearJavaException(m_env) || kept == nullptr) {
        if (kept != nullptr) m_env->DeleteGlobalRef(kept);
        RaiseBridgeError(ERROR_JAVA_STEP);
    }
    return kept;
}

void CJavaCardIdentity::release(jobject kept) {
    if (kept != nullptr) m_env->DeleteGlobalRef(kept);
}

bool CJavaCardIdentity::same(jobject kept, jobject card) {
    return m_env->IsSameObject(kept, card) == JNI_TRUE;
}

}  // namespace APDUSupport
}  // namespace BRNC

/*
 * Holds card objects through global references, so that any thread can keep, compare and release
 * them. Comparison uses IsSameObject. A single instance holds the JavaVM, taken from the first
 * caller's environment. Each of keep, release and same then looks up the calling thread's own
 * environment through that VM instead of storing one.
 */
#include "JavaCardIdentity.h"

#include "BridgeErrors.h"
#include "JavaSteps.h"

namespace BRNC {
namespace APDUSupport {

namespace {
JavaVM* VirtualMachineOf(JNIEnv* env) {
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK) return nullptr;
    return vm;
}
}  // namespace

// The instance is built once, on the first call. If the VM cannot be obtained then, m_vm stays
// null, and every later env() gives null.
CJavaCardIdentity& CJavaCardIdentity::of(JNIEnv* env) {
    // A process holds one virtual machine.
    static CJavaCardIdentity identity(VirtualMachineOf(env));
    return identity;
}

JNIEnv* CJavaCardIdentity::env() const {
    void* env = nullptr;
    if (m_vm == nullptr || m_vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return static_cast<JNIEnv*>(env);
}

jobject CJavaCardIdentity::keep(jobject card) {
    JNIEnv* java = env();
    if (java == nullptr) RaiseBridgeError(ERROR_JAVA_STEP);
    jobject kept = java->NewGlobalRef(card);
    // A pending exception or a null result fails the step. The reference just made is deleted
    // first, so nothing of the attempt stays held.
    if (ClearJavaException(java) || kept == nullptr) {
        if (kept != nullptr) java->DeleteGlobalRef(kept);
        RaiseBridgeError(ERROR_JAVA_STEP);
    }
    return kept;
}

void CJavaCardIdentity::release(jobject kept) {
    JNIEnv* java = env();
    if (kept != nullptr && java != nullptr) java->DeleteGlobalRef(kept);
}

bool CJavaCardIdentity::same(jobject kept, jobject card) {
    JNIEnv* java = env();
    // A thread without an environment gets false, as for two different objects.
    return java != nullptr && java->IsSameObject(kept, card) == JNI_TRUE;
}

}  // namespace APDUSupport
}  // namespace BRNC

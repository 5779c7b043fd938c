// Card objects as the Java virtual machine knows them: held by global references, so that
// threads waiting for a card can compare their own card with it and a card kept for a token
// can be released by whichever thread drops it, and told apart by IsSameObject, never by the
// value of a reference.
#pragma once

#include <jni.h>

#include "CardTurns.h"

namespace BRNC {
namespace APDUSupport {

class CJavaCardIdentity : public ICardIdentity {
public:
    // The one identity of the virtual machine that `env` belongs to. Each step takes the JNI
    // environment of the thread it runs on, a thread inside a native call.
    static CJavaCardIdentity& of(JNIEnv* env);

    jobject keep(jobject card) override;
    void release(jobject kept) override;
    bool same(jobject kept, jobject card) override;

private:
    explicit CJavaCardIdentity(JavaVM* vm) : m_vm(vm) {}
    // Null when the virtual machine is not known or this thread is not attached to it.
    JNIEnv* env() const;

    JavaVM* m_vm;
};

}  // namespace APDUSupport
}  // namespace BRNC

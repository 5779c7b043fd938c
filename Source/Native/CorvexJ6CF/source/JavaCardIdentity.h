// Card objects as the Java virtual machine knows them: held by global references, so that
// threads waiting for a creation on a card can compare their own card with it, and told
// apart by IsSameObject, never by the value of a reference.
#pragma once

#include <jni.h>

#include "CreationTurns.h"

namespace BRNC {
namespace APDUSupport {

class CJavaCardIdentity : public ICardIdentity {
public:
    // `env` is the calling thread's, which keeps and releases the references.
    explicit CJavaCardIdentity(JNIEnv* env) : m_env(env) {}

    jobject keep(jobject card) override;
    void release(jobject kept) override;
    bool same(jobject kept, jobject card) override;

private:
    JNIEnv* m_env;
};

}  // namespace APDUSupport
}  // namespace BRNC

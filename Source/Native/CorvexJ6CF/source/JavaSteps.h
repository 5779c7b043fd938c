// Guards for calls into Java: no JNI call may run while a Java exception is pending, and a
// native call that makes many exchanges must not pile up local references.
#pragma once

#include <jni.h>

namespace BRNC {
namespace APDUSupport {

// True when the last call into Java left an exception; the exception is cleared.
bool ClearJavaException(JNIEnv* env);

// A frame of local references, popped with everything made in it when the scope ends.
class CLocalFrame {
public:
    CLocalFrame(JNIEnv* env, jint capacity);
    ~CLocalFrame();
    CLocalFrame(const CLocalFrame&) = delete;
    CLocalFrame& operator=(const CLocalFrame&) = delete;

    // False when the virtual machine had no room for the frame.
    bool pushed() const { return m_pushed; }

private:
    JNIEnv* m_env;
    bool m_pushed;
};

}  // namespace APDUSupport
}  // namespace BRNC

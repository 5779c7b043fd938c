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

// A Java byte array that held a command or an answer (a PIN, a key) and is zeroed when the
// scope ends, on every way out. Wiping runs with no Java exception pending: one that is
// pending is set aside and raised again afterwards.
class CWipedJavaBytes {
public:
    CWipedJavaBytes(JNIEnv* env, jbyteArray array) : m_env(env), m_array(array) {}
    ~CWipedJavaBytes();
    CWipedJavaBytes(const CWipedJavaBytes&) = delete;
    CWipedJavaBytes& operator=(const CWipedJavaBytes&) = delete;

private:
    JNIEnv* m_env;
    jbyteArray m_array;
};

}  // namespace APDUSupport
}  // namespace BRNC

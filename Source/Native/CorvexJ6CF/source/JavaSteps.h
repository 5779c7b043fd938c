// Guards for calls into Java: no JNI call may run while a Java exception is pending, and a
// native call that makes many exchanges must not pile up local references.
#pragma once

#include <jni.h>

#include <cstddef>

#include "libapdu.h"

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

// The calls into Java of one card exchange. A call that threw (the exception is cleared) or
// gave null fails the exchange with the sender's own code.
class CJavaSteps {
public:
    CJavaSteps(JNIEnv* env, libapdu::u16 failure) : m_env(env), m_failure(failure) {}

    template <typename T>
    T operator()(T result) const {
        if (ClearJavaException(m_env) || result == nullptr) libapdu::Raise(m_failure);
        return result;
    }
    jint integer(jint result) const {
        check();
        return result;
    }
    void check() const {
        if (ClearJavaException(m_env)) libapdu::Raise(m_failure);
    }

    // The method of the object's own class, never of a class the object may not belong to.
    jmethodID methodOf(jobject object, const char* name, const char* signature) const;
    // A new Java array holding the bytes.
    jbyteArray toJava(const libapdu::bytes& data) const;
    // The first `count` bytes of a Java array, bounded by what the array really holds, with
    // room for `more` bytes to be appended without moving (and so leaving behind) what was
    // read.
    libapdu::bytes fromJava(jbyteArray array, jsize count, std::size_t more = 0) const;
    libapdu::bytes wholeFromJava(jbyteArray array, std::size_t more = 0) const;

private:
    JNIEnv* m_env;
    libapdu::u16 m_failure;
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

// Guards for calls into Java: no JNI call may run while a Java exception is pending, a native
// call that makes many exchanges must not pile up local references, and a method found on one
// class is never called on an object of another.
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

// A local reference that the scope was handed and deletes when it ends; null is allowed.
class CLocalRef {
public:
    CLocalRef(JNIEnv* env, jobject ref) : m_env(env), m_ref(ref) {}
    ~CLocalRef() {
        if (m_ref != nullptr) m_env->DeleteLocalRef(m_ref);
    }
    CLocalRef(const CLocalRef&) = delete;
    CLocalRef& operator=(const CLocalRef&) = delete;

    jobject get() const { return m_ref; }

private:
    JNIEnv* m_env;
    jobject m_ref;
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
    // Fails the exchange on something unusable that the Java side gave: a null object to call
    // a method on, an answer shaped otherwise than its call promises.
    [[noreturn]] void fail() const { libapdu::Raise(m_failure); }
    JNIEnv* env() const { return m_env; }

    // The method of the object's own class, never of a class the object may not belong to.
    jmethodID methodOf(jobject object, const char* name, const char* signature) const;
    // A new Java array holding the bytes.
    jbyteArray toJava(const libapdu::bytes& data) const;
    // The first `count` bytes of a Java array, bounded by what the array really holds.
    libapdu::bytes fromJava(jbyteArray array, jsize count) const;
    libapdu::bytes wholeFromJava(jbyteArray array) const;

private:
    libapdu::bytes copyFromJava(jbyteArray array, jsize length, jsize count) const;

    JNIEnv* m_env;
    libapdu::u16 m_failure;
};

// A global reference to a class: valid on every thread and in every native call, unlike the
// local references a call is handed, and deleted with its holder.
class CGlobalClass {
public:
    CGlobalClass() : m_vm(nullptr), m_class(nullptr) {}
    ~CGlobalClass();
    CGlobalClass(const CGlobalClass&) = delete;
    CGlobalClass& operator=(const CGlobalClass&) = delete;

    jclass get() const { return m_class; }
    // Holds `type` from now on, in place of the class held so far.
    void reset(const CJavaSteps& step, jclass type);

private:
    JavaVM* m_vm;
    jclass m_class;
};

// A method found by name and signature on the class of the object in hand and kept with that
// class, so that the objects of later exchanges (a new card each call, its channel, each
// answer) need no look-up while they are of that class or a subclass. An object of any other
// class has the method looked up on its own class, which is kept from then on.
class CJavaMethod {
public:
    CJavaMethod(const char* name, const char* signature)
        : m_name(name), m_signature(signature), m_id(nullptr) {}

    // The method to call on `object`; a class without it fails the step.
    jmethodID on(const CJavaSteps& step, jobject object);

private:
    const char* m_name;
    const char* m_signature;
    CGlobalClass m_class;
    jmethodID m_id;
};

// Calls `getter`, a method giving a byte array (an answer), on the object and copies the whole
// array out; the Java array is wiped however the call ends.
libapdu::bytes TakeJavaBytes(const CJavaSteps& step, jobject object, CJavaMethod& getter);

// A class named in advance with one of its methods (a constructor, a static factory), found
// on first use and kept.
class CNamedJavaMethod {
public:
    enum Kind { INSTANCE, STATIC };
    CNamedJavaMethod(const char* className, const char* name, const char* signature, Kind kind)
        : m_className(className), m_name(name), m_signature(signature), m_kind(kind),
          m_id(nullptr) {}

    // The method; its class is type() from then on.
    jmethodID find(const CJavaSteps& step);
    jclass type() const { return m_class.get(); }

private:
    const char* m_className;
    const char* m_name;
    const char* m_signature;
    Kind m_kind;
    CGlobalClass m_class;
    jmethodID m_id;
};

// A Java byte array that held a command or an answer (a PIN, a key) and is zeroed when the
// scope ends, on every way out. Wiping runs with no Java exception pending: one that is
// pending is set aside and raised again afterwards.
class CWipedJavaBytes {
public:
    // `length` is the array's, where the caller knows it.
    CWipedJavaBytes(JNIEnv* env, jbyteArray array, jsize length = UNKNOWN)
        : m_env(env), m_array(array), m_length(length) {}
    ~CWipedJavaBytes();
    CWipedJavaBytes(const CWipedJavaBytes&) = delete;
    CWipedJavaBytes& operator=(const CWipedJavaBytes&) = delete;

    // Only the first `length` bytes can hold anything of the exchange (a transmit reported
    // how much of its answer room it filled; the rest is as zero as the array was made).
    void limitTo(jsize length) { m_length = length; }

private:
    static const jsize UNKNOWN = -1;

    JNIEnv* m_env;
    jbyteArray m_array;
    jsize m_length;
};

}  // namespace APDUSupport
}  // namespace BRNC

// Exception and local-reference discipline for every call into Java.
#include "JavaSteps.h"

#include <openssl/crypto.h>

namespace BRNC {
namespace APDUSupport {

bool ClearJavaException(JNIEnv* env) {
    // ExceptionCheck is one of the few JNI calls allowed while an exception is pending.
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

CLocalFrame::CLocalFrame(JNIEnv* env, jint capacity) : m_env(env), m_pushed(false) {
    // PushLocalFrame gives 0 on success. On failure it leaves an exception pending, which is
    // cleared here so later calls may run, and the destructor then pops nothing.
    m_pushed = env->PushLocalFrame(capacity) == 0;
    if (!m_pushed) ClearJavaException(env);
}

CLocalFrame::~CLocalFrame() {
    if (m_pushed) m_env->PopLocalFrame(nullptr);
}

jmethodID CJavaSteps::methodOf(jobject object, const char* name, const char* signature) const {
    jclass type = (*this)(m_env->GetObjectClass(object));
    jmethodID method = (*this)(m_env->GetMethodID(type, name, signature));
    // Deleting the class reference on each look-up keeps a call with many exchanges from piling up
    // local references.
    m_env->DeleteLocalRef(type);
    return method;
}

jbyteArray CJavaSteps::toJava(const libapdu::bytes& data) const {
    // A zero-length array is valid, and the copy is skipped for empty data.
    jbyteArray array = (*this)(m_env->NewByteArray(static_cast<jsize>(data.size())));
    if (!data.empty()) {
        m_env->SetByteArrayRegion(array, 0, static_cast<jsize>(data.size()),
                                  reinterpret_cast<const jbyte*>(data.data()));
        check();
    }
    return array;
}

libapdu::bytes CJavaSteps::fromJava(jbyteArray array, jsize count) const {
    const jsize length = m_env->GetArrayLength(array);
    check();
    return copyFromJava(array, length, count);
}

libapdu::bytes CJavaSteps::wholeFromJava(jbyteArray array) const {
    const jsize length = m_env->GetArrayLength(array);
    check();
    return copyFromJava(array, length, length);
}

libapdu::bytes CJavaSteps::copyFromJava(jbyteArray array, jsize length, jsize count) const {
    // A count outside 0..length fails the exchange instead of reading past the array: length 10
    // with count 12 raises m_failure.
    if (count < 0 || count > length) libapdu::Raise(m_failure);
    libapdu::bytes out(static_cast<std::size_t>(count));
    if (count > 0) {
        m_env->GetByteArrayRegion(array, 0, count, reinterpret_cast<jbyte*>(out.data()));
        check();
    }
    return out;
}

CGlobalClass::~CGlobalClass() {
    if (m_class == nullptr) return;
    // The holder dies in whichever native call lets go of it last, on that call's thread.
    JNIEnv* env = nullptr;
    // GetEnv succeeds when this thread is already attached, and such a thread is left attached.
    if (m_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
        env->DeleteGlobalRef(m_class);
    } else if (m_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
        // A thread the virtual machine does not know: known only for as long as this takes.
        env->DeleteGlobalRef(m_class);
        // The thread is detached only because it was attached here.
        m_vm->DetachCurrentThread();
    }
}

void CGlobalClass::reset(const CJavaSteps& step, jclass type) {
    JNIEnv* env = step.env();
    // The VM is taken once, from the first environment that resets the holder. Failing to get it
    // fails the step before anything is held.
    if (m_vm == nullptr && env->GetJavaVM(&m_vm) != JNI_OK) {
        m_vm = nullptr;
        step.fail();
    }
    // The new reference is made before the old one is deleted, so a failing NewGlobalRef leaves
    // the old class in place.
    jclass held = static_cast<jclass>(step(env->NewGlobalRef(type)));
    if (m_class != nullptr) env->DeleteGlobalRef(m_class);
    m_class = held;
}

jmethodID CJavaMethod::on(const CJavaSteps& step, jobject object) {
    JNIEnv* env = step.env();
    // Every object is an instance of a class as far as IsInstanceOf goes when it is null.
    if (object == nullptr) step.fail();
    // A cached method ID belongs to the class it was found on and that class's subclasses, which
    // is what IsInstanceOf tests.
    if (m_id != nullptr && env->IsInstanceOf(object, m_class.get())) return m_id;
    jclass type = step(env->GetObjectClass(object));
    // A failed look-up raises here, before the class is reset, so the kept class and method ID
    // stay a matching pair.
    jmethodID found = step(env->GetMethodID(type, m_name, m_signature));
    // The class and its method are replaced together or not at all.
    m_class.reset(step, type);
    m_id = found;
    env->DeleteLocalRef(type);
    return m_id;
}

libapdu::bytes TakeJavaBytes(const CJavaSteps& step, jobject object, CJavaMethod& getter) {
    jbyteArray array = static_cast<jbyteArray>(
        step(step.env()->CallObjectMethod(object, getter.on(step, object))));
    // The wipe is set up before the copy, so it still runs when the copy fails and the stack
    // unwinds.
    CWipedJavaBytes wiped(step.env(), array);
    libapdu::bytes out = step.wholeFromJava(array);
    // After a full copy the array holds exactly out.size() bytes, so the destructor need not ask
    // for the length.
    wiped.limitTo(static_cast<jsize>(out.size()));
    return out;
}

jmethodID CNamedJavaMethod::find(const CJavaSteps& step) {
    // Once found, later calls skip the class look-up entirely.
    if (m_id != nullptr) return m_id;
    JNIEnv* env = step.env();
    jclass type = step(env->FindClass(m_className));
    jmethodID found = m_kind == STATIC ? env->GetStaticMethodID(type, m_name, m_signature)
                                       : env->GetMethodID(type, m_name, m_signature);
    step(found);
    m_class.reset(step, type);
    m_id = found;
    env->DeleteLocalRef(type);
    return m_id;
}

CWipedJavaBytes::~CWipedJavaBytes() {
    if (m_array == nullptr || m_length == 0) return;
    // The array calls below may not run with an exception pending, so a pending one is saved and
    // cleared first.
    jthrowable pending = m_env->ExceptionOccurred();
    if (pending != nullptr) m_env->ExceptionClear();
    // UNKNOWN (-1) means the array is asked for its own length.
    const jsize length = m_length == UNKNOWN ? m_env->GetArrayLength(m_array) : m_length;
    // No other JNI call is made between the critical get and release. Mode 0 copies back into the
    // Java array if the VM handed out a copy, so the zeros reach the array either way.
    void* elements = m_env->GetPrimitiveArrayCritical(m_array, nullptr);
    if (elements != nullptr) {
        OPENSSL_cleanse(elements, static_cast<std::size_t>(length));
        m_env->ReleasePrimitiveArrayCritical(m_array, elements, 0);
    } else {
        ClearJavaException(m_env);
    }
    if (pending != nullptr) {
        // The saved exception is raised again, and the local reference to it is then deleted.
        m_env->Throw(pending);
        m_env->DeleteLocalRef(pending);
    }
}

}  // namespace APDUSupport
}  // namespace BRNC

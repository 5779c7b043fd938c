// Byte arrays across the test-only JNI shims; a failure throws, and the shim's guard turns it
// into a Java exception.
#pragma once

#include <jni.h>

#include <stdexcept>

#include "libapdu.h"

namespace jni_test {

inline libapdu::bytes fromJava(JNIEnv* env, jbyteArray array) {
    if (array == nullptr) throw std::invalid_argument("null byte array");
    const jsize length = env->GetArrayLength(array);
    libapdu::bytes out(static_cast<std::size_t>(length));
    if (length > 0) env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(out.data()));
    if (env->ExceptionCheck()) throw std::runtime_error("byte array not readable");
    return out;
}

inline jbyteArray toJava(JNIEnv* env, const libapdu::bytes& data) {
    jbyteArray array = env->NewByteArray(static_cast<jsize>(data.size()));
    if (array == nullptr) throw std::runtime_error("no room for the bytes");
    if (!data.empty()) {
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(data.size()),
                                reinterpret_cast<const jbyte*>(data.data()));
    }
    return array;
}

}  // namespace jni_test

// The guard of the test-only probe libraries: test set-up failures become one Java
// IllegalStateException, never crossing into the JVM as C++ exceptions. What the library under
// test raises is the test's result and is caught before it gets here.
#pragma once

#include <jni.h>

#include <exception>
#include <string>

#include "libapdu.h"

namespace jni_test {

inline void throwIllegalState(JNIEnv* env, const std::string& message) {
    if (env->ExceptionCheck()) return;
    jclass type = env->FindClass("java/lang/IllegalStateException");
    if (type != nullptr) env->ThrowNew(type, message.c_str());
}

template <typename Result, typename Body>
Result guarded(JNIEnv* env, Result onFailure, Body body) {
    try {
        return body();
    } catch (const libapdu::IException& e) {
        throwIllegalState(env, "card error " + std::to_string(e.code()));
    } catch (const CAException& e) {
        throwIllegalState(env, "bridge error " + std::to_string(e.m_code));
    } catch (const std::exception& e) {
        throwIllegalState(env, e.what());
    }
    return onFailure;
}

}  // namespace jni_test

// The exported entry points of the deliverable's Java class; the Java virtual machine binds
// them by name. CORVEX_JAVA_CLASS, set where the library is built, is that class in the form
// JNI names take (ru_brennic_..._ClassName). The receiver, class or object, is not used.
#include "Corvex.h"

#ifndef CORVEX_JAVA_CLASS
#error "CORVEX_JAVA_CLASS names the Java class whose native methods this library exports"
#endif

// Pastes the JNI symbol name from the class and method tokens: Java_, the class, an underscore,
// then the method.
#define CORVEX_JNI_NAME(javaClass, method) Java_##javaClass##_##method
// This extra level makes CORVEX_JAVA_CLASS expand before ## pastes it; a direct paste would join
// the macro's own name. With the class set to a_b_Token, CORVEX_NATIVE(Login) gives
// Java_a_b_Token_Login.
#define CORVEX_JNI_NAME_OF(javaClass, method) CORVEX_JNI_NAME(javaClass, method)
// The method names used here contain no underscores, so each one stands in the symbol exactly as
// written.
#define CORVEX_NATIVE(method) CORVEX_JNI_NAME_OF(CORVEX_JAVA_CLASS, method)

namespace natives = BRNC::APDUSupport::Corvex;

extern "C" {

// extern "C" keeps the symbol unmangled and JNIEXPORT keeps it exported, both of which the virtual
// machine's lookup by name needs. The jlong returned is the handle that later calls pass back.
JNIEXPORT jlong JNICALL CORVEX_NATIVE(createToken)(JNIEnv* env, jobject, jobject card) {
    return natives::createToken(env, card);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(destroyToken)(JNIEnv* env, jobject, jobject card,
                                                   jlong handle) {
    // Each entry point passes its arguments on unchanged and returns what the natives function
    // gives.
    natives::destroyToken(env, card, handle);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(Login)(JNIEnv* env, jobject, jobject card, jlong handle,
                                            jcharArray pin) {
    // The PIN arrives as a Java char array rather than a String.
    natives::Login(env, card, handle, pin);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(Logout)(JNIEnv* env, jobject, jobject card, jlong handle) {
    natives::Logout(env, card, handle);
}

JNIEXPORT jstring JNICALL CORVEX_NATIVE(getTokenSerial)(JNIEnv* env, jobject, jobject card,
                                                        jlong handle) {
    return natives::getTokenSerial(env, card, handle);
}

JNIEXPORT jstring JNICALL CORVEX_NATIVE(getDirList)(JNIEnv* env, jobject, jobject card,
                                                    jlong handle) {
    return natives::getDirList(env, card, handle);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(openDir)(JNIEnv* env, jobject, jobject card, jlong handle,
                                              jstring name, jboolean create) {
    // The jboolean reaches natives::openDir as the VM gave it, JNI_TRUE or JNI_FALSE.
    natives::openDir(env, card, handle, name, create);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(closeDir)(JNIEnv* env, jobject, jobject card, jlong handle,
                                               jboolean remove) {
    natives::closeDir(env, card, handle, remove);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(deleteFile)(JNIEnv* env, jobject, jobject card,
                                                 jlong handle, jint file) {
    // The file is named by a jint, the same as in storeFile, getFileSize and readFile.
    natives::deleteFile(env, card, handle, file);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(storeFile)(JNIEnv* env, jobject, jobject card, jlong handle,
                                                jint file, jbyteArray data, jboolean flag) {
    natives::storeFile(env, card, handle, file, data, flag);
}

JNIEXPORT jint JNICALL CORVEX_NATIVE(getFileSize)(JNIEnv* env, jobject, jobject card,
                                                  jlong handle, jint file) {
    return natives::getFileSize(env, card, handle, file);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(readFile)(JNIEnv* env, jobject, jobject card, jlong handle,
                                               jint file, jint ignored, jbyteArray buffer) {
    // The parameter named ignored is forwarded as received, together with the caller's buffer.
    natives::readFile(env, card, handle, file, ignored, buffer);
}

JNIEXPORT void JNICALL CORVEX_NATIVE(changePin)(JNIEnv* env, jobject, jobject card, jlong handle,
                                                jcharArray oldPin, jcharArray newPin) {
    // Both PIN arrays are passed on as received, the old one first.
    natives::changePin(env, card, handle, oldPin, newPin);
}

}  // extern "C"

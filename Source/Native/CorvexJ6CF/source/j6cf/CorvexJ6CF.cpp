// The exported entry points of ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF; the Java
// virtual machine binds them by name. The receiver, class or object, is not used.
#include "Corvex.h"

namespace natives = BRNC::APDUSupport::Corvex;

extern "C" {

// Passes the card object straight through, drops the receiver and hands the jlong result to Java
// unchanged.
JNIEXPORT jlong JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_createToken(
    JNIEnv* env, jobject, jobject card) {
    return natives::createToken(env, card);
}

// Forwards the card along with the handle, so the native side gets this call's card object as well
// as the token.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_destroyToken(
    JNIEnv* env, jobject, jobject card, jlong handle) {
    natives::destroyToken(env, card, handle);
}

// The PIN stays a Java char array here: this layer makes no copy of it.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_Login(
    JNIEnv* env, jobject, jobject card, jlong handle, jcharArray pin) {
    natives::Login(env, card, handle, pin);
}

JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_Logout(
    JNIEnv* env, jobject, jobject card, jlong handle) {
    natives::Logout(env, card, handle);
}

// The jstring from the natives layer is returned as is, so a null from it reaches Java as null.
JNIEXPORT jstring JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_getTokenSerial(
    JNIEnv* env, jobject, jobject card, jlong handle) {
    return natives::getTokenSerial(env, card, handle);
}

JNIEXPORT jstring JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_getDirList(
    JNIEnv* env, jobject, jobject card, jlong handle) {
    return natives::getDirList(env, card, handle);
}

// `create` goes through as the raw jboolean and is not converted to bool here.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_openDir(
    JNIEnv* env, jobject, jobject card, jlong handle, jstring name, jboolean create) {
    natives::openDir(env, card, handle, name, create);
}

// `remove` likewise goes through as the raw jboolean.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_closeDir(
    JNIEnv* env, jobject, jobject card, jlong handle, jboolean remove) {
    natives::closeDir(env, card, handle, remove);
}

JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_deleteFile(
    JNIEnv* env, jobject, jobject card, jlong handle, jint file) {
    natives::deleteFile(env, card, handle, file);
}

// The data array and `flag` are forwarded untouched; any reading of the array happens below this
// layer.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_storeFile(
    JNIEnv* env, jobject, jobject card, jlong handle, jint file, jbyteArray data, jboolean flag) {
    natives::storeFile(env, card, handle, file, data, flag);
}

// The jint size is returned unchanged.
JNIEXPORT jint JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_getFileSize(
    JNIEnv* env, jobject, jobject card, jlong handle, jint file) {
    return natives::getFileSize(env, card, handle, file);
}

// The second jint is named ignored but is still forwarded. The buffer is the Java array passed in,
// not one made here.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_readFile(
    JNIEnv* env, jobject, jobject card, jlong handle, jint file, jint ignored, jbyteArray buffer) {
    natives::readFile(env, card, handle, file, ignored, buffer);
}

// Both PIN arrays are forwarded as Java references, with no conversion at this level.
JNIEXPORT void JNICALL Java_ru_brennic_quorvel_morvane_rvk_j6cf_CorvexJ6CF_changePin(
    JNIEnv* env, jobject, jobject card, jlong handle, jcharArray oldPin, jcharArray newPin) {
    natives::changePin(env, card, handle, oldPin, newPin);
}

}  // extern "C"

// The native methods as the Java provider sees them, and the mapping of library failures to
// Java exceptions. Each deliverable exports these bodies under its own Java class.
#pragma once

#include <jni.h>

#include "libapdu.h"

class CAPDUExceptionsProcessor {
public:
    // Raises the Java exception of the failure's code; returns with it pending.
    static void ProcessCException(JNIEnv* env, libapdu::IException& e);
    // Raises the deliverable's unknown-failure exception, "Unknown error".
    static void ProcessUnknownException(JNIEnv* env);
};

namespace BRNC {
namespace APDUSupport {
namespace Corvex {

// Each returns with exactly one Java exception pending when it fails, and then gives 0 or null.
jlong createToken(JNIEnv* env, jobject card);
void destroyToken(JNIEnv* env, jobject card, jlong handle);
void Login(JNIEnv* env, jobject card, jlong handle, jcharArray pin);
void Logout(JNIEnv* env, jobject card, jlong handle);
jstring getTokenSerial(JNIEnv* env, jobject card, jlong handle);
jstring getDirList(JNIEnv* env, jobject card, jlong handle);
void openDir(JNIEnv* env, jobject card, jlong handle, jstring name, jboolean create);
void closeDir(JNIEnv* env, jobject card, jlong handle, jboolean remove);
void deleteFile(JNIEnv* env, jobject card, jlong handle, jint file);
void storeFile(JNIEnv* env, jobject card, jlong handle, jint file, jbyteArray data, jboolean flag);
jint getFileSize(JNIEnv* env, jobject card, jlong handle, jint file);
void readFile(JNIEnv* env, jobject card, jlong handle, jint file, jint ignored, jbyteArray buffer);
void changePin(JNIEnv* env, jobject card, jlong handle, jcharArray oldPin, jcharArray newPin);

}  // namespace Corvex
}  // namespace APDUSupport
}  // namespace BRNC

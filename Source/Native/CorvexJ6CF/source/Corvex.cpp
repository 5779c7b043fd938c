// The thirteen native methods: Java arguments in, one module operation, the result out, and
// every failure turned into one pending Java exception.
#include "Corvex.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>
#include <vector>

#include "APDUTokenModule.h"
#include "TokenCall.h"
#include "BridgeErrors.h"
#include "JavaSteps.h"
#include "Secrets.h"
#include "libapdu.internal.h"

namespace BRNC {
namespace APDUSupport {
namespace Corvex {

namespace {

// Raised when a PIN array is null or has no elements; changePin uses NEW_PIN_MISSING for its
// second PIN so the caller can tell which one was missing.
const libapdu::u16 PIN_MISSING = 0x6301;
const libapdu::u16 NEW_PIN_MISSING = 0x6302;

// Runs one native method's work; nothing thrown inside may reach the virtual machine.
template <typename Result, typename Body>
Result Guarded(JNIEnv* env, Result onFailure, Body body) {
    // On success the body's own value is returned; on any throw the matching Java exception is
    // raised and onFailure (0 or null) goes back with it pending.
    try {
        return body();
    } catch (libapdu::IException& e) {
        CAPDUExceptionsProcessor::ProcessCException(env, e);
    } catch (...) {
        CAPDUExceptionsProcessor::ProcessUnknownException(env);
    }
    return onFailure;
}

// A void body is given a dummy int result, so void methods share Guarded's catch path.
template <typename Body>
void GuardedVoid(JNIEnv* env, Body body) {
    Guarded(env, 0, [&] {
        body();
        return 0;
    });
}

// A failed JNI step is cleared and becomes ERROR_JAVA_STEP, so Guarded leaves exactly one Java
// exception pending, not the JNI one as well.
void CheckJava(JNIEnv* env) {
    if (ClearJavaException(env)) RaiseBridgeError(ERROR_JAVA_STEP);
}

void RequireArgument(const void* argument) {
    if (argument == nullptr) RaiseBridgeError(ERROR_NULL_ARGUMENT);
}

// One wide element per Java char, 0 to 0xFFFF; nothing dropped, U+0000 included.
void PinText(JNIEnv* env, jcharArray array, libapdu::u16 missing, std::wstring& out) {
    // A null or empty array fails before anything is copied, so an empty PIN never reaches the
    // card.
    if (array == nullptr) libapdu::Raise(missing);
    const jsize length = env->GetArrayLength(array);
    CheckJava(env);
    if (length == 0) libapdu::Raise(missing);
    std::vector<jchar> chars(static_cast<std::size_t>(length));
    // The copy goes into a local buffer first, so `out` stays untouched when the JNI copy fails.
    env->GetCharArrayRegion(array, 0, length, chars.data());
    const bool failed = ClearJavaException(env);
    if (!failed) {
        out.reserve(chars.size());
        for (jchar c : chars) out.push_back(static_cast<wchar_t>(c));
    }
    // The buffer is wiped on both paths, before any raise, so no PIN characters outlive the call
    // in it.
    OPENSSL_cleanse(chars.data(), chars.size() * sizeof(jchar));
    if (failed) RaiseBridgeError(ERROR_JAVA_STEP);
}

jsize ArrayLength(JNIEnv* env, jbyteArray array) {
    const jsize length = env->GetArrayLength(array);
    CheckJava(env);
    return length;
}

libapdu::bytes JavaBytes(JNIEnv* env, jbyteArray array) {
    const jsize length = ArrayLength(env, array);
    libapdu::bytes out(static_cast<std::size_t>(length));
    // A zero-length array gives empty bytes without calling GetByteArrayRegion.
    if (length > 0) {
        env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(out.data()));
        CheckJava(env);
    }
    return out;
}

std::string JavaText(JNIEnv* env, jstring text) {
    // The name arrives in JNI's modified UTF-8, is copied into a std::string, and the JNI buffer
    // is released before returning.
    const char* chars = env->GetStringUTFChars(text, nullptr);
    CheckJava(env);
    if (chars == nullptr) RaiseBridgeError(ERROR_JAVA_STEP);
    std::string out(chars);
    env->ReleaseStringUTFChars(text, chars);
    return out;
}

jstring ToJavaString(JNIEnv* env, const std::wstring& text) {
    // The wide text is converted to UTF-8 before NewStringUTF builds the Java string; a null
    // result means the JVM could not build it.
    const std::string utf8 = libapdu::IConv::wchar2utf8(text);
    jstring out = env->NewStringUTF(utf8.c_str());
    CheckJava(env);
    if (out == nullptr) RaiseBridgeError(ERROR_JAVA_STEP);
    return out;
}

}  // namespace

jlong createToken(JNIEnv* env, jobject card) {
    // A null card is reported as the unknown failure directly, without going through Guarded.
    if (card == nullptr) {
        CAPDUExceptionsProcessor::ProcessUnknownException(env);
        return 0;
    }
    return Guarded<jlong>(env, 0, [&] {
        CModuleUse use;
        return static_cast<jlong>(use.module()->CreateToken(env, card));
    });
}

// Destroying reaches no card, so it neither binds the sender nor waits for the token's lock:
// a call still running on the token keeps it alive until that call ends.
void destroyToken(JNIEnv* env, jobject, jlong handle) {
    GuardedVoid(env, [&] {
        CModuleUse use;
        use.module()->DestroyToken(handle);
    });
}

void Login(JNIEnv* env, jobject card, jlong handle, jcharArray pin) {
    // The PIN is read and checked before the CTokenCall is made, so a bad argument fails without
    // it.
    GuardedVoid(env, [&] {
        CWipedText text;
        PinText(env, pin, PIN_MISSING, text.get());
        CTokenCall call(env, card, handle);
        call.module()->LoginTo(handle, text.get());
    });
}

void Logout(JNIEnv* env, jobject card, jlong handle) {
    GuardedVoid(env, [&] {
        CTokenCall call(env, card, handle);
        call.module()->LogoutFrom(handle);
    });
}

jstring getTokenSerial(JNIEnv* env, jobject card, jlong handle) {
    return Guarded<jstring>(env, nullptr, [&] {
        CTokenCall call(env, card, handle);
        return ToJavaString(env, call.module()->GetSmartcardID(handle));
    });
}

jstring getDirList(JNIEnv* env, jobject card, jlong handle) {
    return Guarded<jstring>(env, nullptr, [&] {
        CTokenCall call(env, card, handle);
        return ToJavaString(env, call.module()->GetDirList(handle));
    });
}

void openDir(JNIEnv* env, jobject card, jlong handle, jstring name, jboolean create) {
    GuardedVoid(env, [&] {
        RequireArgument(name);
        const std::string text = JavaText(env, name);
        CTokenCall call(env, card, handle);
        // A jboolean is passed as unsigned char; any nonzero value lets OpenDir create a missing
        // container.
        call.module()->OpenDir(handle, text, create);
    });
}

void closeDir(JNIEnv* env, jobject card, jlong handle, jboolean remove) {
    GuardedVoid(env, [&] {
        CTokenCall call(env, card, handle);
        // A nonzero `remove` deletes the container directory before it is closed.
        call.module()->CloseDir(handle, remove);
    });
}

void deleteFile(JNIEnv* env, jobject card, jlong handle, jint file) {
    GuardedVoid(env, [&] {
        CTokenCall call(env, card, handle);
        call.module()->DeleteFile(handle, file);
    });
}

void storeFile(JNIEnv* env, jobject card, jlong handle, jint file, jbyteArray data,
               jboolean flag) {
    GuardedVoid(env, [&] {
        RequireArgument(data);
        // Container files hold key material: the copy is wiped like a PIN.
        CWipedBytes content(JavaBytes(env, data));
        CTokenCall call(env, card, handle);
        call.module()->StoreFile(handle, file, content.get(), flag);
    });
}

jint getFileSize(JNIEnv* env, jobject card, jlong handle, jint file) {
    return Guarded<jint>(env, 0, [&] {
        CTokenCall call(env, card, handle);
        return static_cast<jint>(call.module()->GetFileSize(handle, file));
    });
}

void readFile(JNIEnv* env, jobject card, jlong handle, jint file, jint ignored,
              jbyteArray buffer) {
    GuardedVoid(env, [&] {
        RequireArgument(buffer);
        const jsize length = ArrayLength(env, buffer);
        // The read fills a zeroed copy as long as the Java array, so key bytes never sit in an
        // unwiped buffer.
        CWipedBytes content(libapdu::bytes(static_cast<std::size_t>(length), 0));
        {
            CTokenCall call(env, card, handle);
            call.module()->ReadFile(handle, file, ignored, content.get());
        }
        // Only the common part is copied: with a 100-byte array and a read that leaves 40 bytes,
        // 40 are written and the other 60 Java bytes are left as they were.
        const std::size_t count = std::min(content.get().size(), static_cast<std::size_t>(length));
        if (count > 0) {
            env->SetByteArrayRegion(buffer, 0, static_cast<jsize>(count),
                                    reinterpret_cast<const jbyte*>(content.get().data()));
            CheckJava(env);
        }
    });
}

void changePin(JNIEnv* env, jobject card, jlong handle, jcharArray oldPin, jcharArray newPin) {
    GuardedVoid(env, [&] {
        CWipedText oldText;
        // Both PINs are checked before the card is reached: a missing old PIN raises PIN_MISSING,
        // a missing new PIN NEW_PIN_MISSING.
        PinText(env, oldPin, PIN_MISSING, oldText.get());
        CWipedText newText;
        PinText(env, newPin, NEW_PIN_MISSING, newText.get());
        CTokenCall call(env, card, handle);
        call.module()->ChangePin(handle, oldText.get(), newText.get());
    });
}

}  // namespace Corvex
}  // namespace APDUSupport
}  // namespace BRNC

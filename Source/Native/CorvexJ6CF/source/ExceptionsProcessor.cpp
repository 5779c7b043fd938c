// Library failures become the Java exceptions the provider expects, chosen by code.
#include <cstdio>

#include "Corvex.h"
#include "DeliverableSettings.h"
#include "JavaSteps.h"

namespace {

struct ExceptionRow {
    libapdu::u16 code;
    const char* javaClass;
    const char* message;
};

const char* const KEY_EXCEPTION = "java/security/UnrecoverableKeyException";
const char* const FILE_EXCEPTION = "java/io/FileNotFoundException";
const char* const CARD_EXCEPTION = "java/io/IOException";

const ExceptionRow EXCEPTION_TABLE[] = {
    {0x6300, KEY_EXCEPTION, "Wrong pin"},
    {0x6301, KEY_EXCEPTION, "Pin missing"},
    {0x6302, KEY_EXCEPTION, "New pin missing"},
    {0x6983, KEY_EXCEPTION, "Pin blocked"},
    {0x6A82, FILE_EXCEPTION, "File not found"},
    {0x6400, FILE_EXCEPTION, "Not enough storage space"},
    {0x6A84, FILE_EXCEPTION, "Not enough storage space"},
};

const std::size_t MESSAGE_BUFFER = 300;

// Exactly one exception leaves a native method: a Java exception still pending from an
// earlier step gives way to the one raised here. When even the lookup of the class fails,
// its own exception is the one Java sees.
void Throw(JNIEnv* env, const char* javaClass, const char* message) {
    BRNC::APDUSupport::ClearJavaException(env);
    jclass type = env->FindClass(javaClass);
    if (type == nullptr) return;
    env->ThrowNew(type, message);
    env->DeleteLocalRef(type);
}

}  // namespace

void CAPDUExceptionsProcessor::ProcessCException(JNIEnv* env, libapdu::IException& e) {
    const libapdu::u16 code = e.code();
    for (const ExceptionRow& row : EXCEPTION_TABLE) {
        if (row.code == code) {
            Throw(env, row.javaClass, row.message);
            return;
        }
    }
    char message[MESSAGE_BUFFER];
    std::snprintf(message, sizeof message, "Smart card error with code 0x%x", code);
    Throw(env, CARD_EXCEPTION, message);
}

void CAPDUExceptionsProcessor::ProcessUnknownException(JNIEnv* env) {
    Throw(env, BRNC::APDUSupport::UNKNOWN_FAILURE_CLASS, "Unknown error");
}

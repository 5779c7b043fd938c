// Test-only entry points into the bridge's own code for the JVM tests: the javax.smartcardio
// sender on its own, and the thirteen native-method bodies over a token with in-memory
// facets, so the Java side of every container operation runs before the families' file
// systems exist.
#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "APDUTokenModule.h"
#include "Corvex.h"
#include "J6CFSender.h"
#include "bridge/memory_token.h"

#include "jni_bytes.h"
#include "jni_guard.h"
#include "sender_calls.h"

namespace {

using jni_test::fromJava;
using jni_test::guarded;
using jni_test::raisedBy;
using jni_test::toJava;

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CModuleUse;
using BRNC::APDUSupport::J6CFSender;
using bridge_testing::MemoryToken;
namespace natives = BRNC::APDUSupport::Corvex;

libapdu::path pathOf(JNIEnv* env, jintArray fids) {
    if (fids == nullptr) throw std::invalid_argument("null path");
    const jsize length = env->GetArrayLength(fids);
    std::vector<jint> values(static_cast<std::size_t>(length));
    if (length > 0) env->GetIntArrayRegion(fids, 0, length, values.data());
    libapdu::path out;
    for (jint v : values) out.push_back(static_cast<libapdu::u16>(v));
    return out;
}

// Token information read from the card in two exchanges, 80 CA 00 01 00 then 80 CA 00 02 00,
// each answer's data making one part of the serial number; so getTokenSerial shows which
// Java card object and thread each exchange of a call went through.
class CardReadInfo : public libapdu::IAppInfo {
public:
    explicit CardReadInfo(libapdu::ISender* sender) : m_sender(sender) {}

    libapdu::bytes id(libapdu::u8) override {
        libapdu::bytes out;
        for (libapdu::u8 part : {0x01, 0x02}) {
            libapdu::bytes answer(258, 0);
            m_sender->send({0x80, 0xCA, 0x00, part, 0x00}, answer);
            if (answer.size() < 2 || answer[answer.size() - 2] != 0x90) libapdu::Raise(0x6F00);
            out.insert(out.end(), answer.begin(), answer.end() - 2);
        }
        return out;
    }

private:
    libapdu::ISender* m_sender;
};

class CardReadToken : public MemoryToken {
public:
    explicit CardReadToken(std::unique_ptr<libapdu::ISender> sender)
        : MemoryToken(nullptr, std::move(sender)), m_info(this->sender()) {}
    libapdu::IAppInfo* info() override { return &m_info; }

private:
    CardReadInfo m_info;
};

// Registers a token over a new sender on the card, as createToken would.
template <typename Make>
jlong registerToken(JNIEnv* env, jobject card, Make make) {
    std::unique_ptr<J6CFSender> made(new J6CFSender(env, card));
    // As for a token the bridge opens: every later call binds its own Java references.
    made->UpdateJavaParameters(nullptr, nullptr);
    std::unique_ptr<libapdu::ISender> sender(std::move(made));
    const jlong handle = CAPDUTokenModule::NewTokenHandle();
    CModuleUse use;
    use.module()->RegisterToken(handle, sh_ptr<libapdu::IToken>(make(std::move(sender))));
    return handle;
}

MemoryToken& memoryToken(jlong handle) {
    CModuleUse use;
    sh_ptr<libapdu::IToken> token = use.module()->GetToken(handle);
    auto* memory = dynamic_cast<MemoryToken*>(token.get());
    if (memory == nullptr) throw std::invalid_argument("not a memory token");
    return *memory;
}

}  // namespace

extern "C" {

// --- the sender on its own

// Sends one command through a fresh sender over the card into a zero-filled buffer of the
// given size; answer[0] receives the buffer afterwards. Gives the code the sender raised (the
// card error, or the bridge's own code), or -1.
JNIEXPORT jlong JNICALL Java_apdutest_probe_SenderProbe_exchange(JNIEnv* env, jclass, jobject card,
                                                                 jbyteArray command, jint answerSize,
                                                                 jobjectArray answer) {
    return guarded<jlong>(env, 0, [&]() -> jlong {
        const libapdu::bytes sent = fromJava(env, command);
        libapdu::bytes received(static_cast<std::size_t>(answerSize), 0);
        const jlong raised = raisedBy(env, [&] {
            J6CFSender sender(env, card);
            sender.send(sent, received);
        });
        jbyteArray out = toJava(env, received);
        env->SetObjectArrayElement(answer, 0, out);
        return raised;
    });
}

// The same command `count` times through one sender, each into a fresh 258-byte buffer as the
// library's callers hand it; for timing the sender. Gives the number of exchanges that
// raised nothing.
JNIEXPORT jint JNICALL Java_apdutest_probe_SenderProbe_repeat(JNIEnv* env, jclass, jobject card,
                                                              jbyteArray command, jint count) {
    return guarded<jint>(env, 0, [&] {
        const libapdu::bytes sent = fromJava(env, command);
        J6CFSender sender(env, card);
        jint answered = 0;
        for (jint i = 0; i < count; ++i) {
            libapdu::bytes received(258, 0);
            try {
                sender.send(sent, received);
                ++answered;
            } catch (const libapdu::IException&) {
            }
        }
        return answered;
    });
}

// One sender made over cards[0], then the command through each card in turn, bound as each
// native call binds its own; answers[i] receives exchange i's buffer. Gives the codes raised
// (-1 for none), or only the code of making the sender.
JNIEXPORT jlongArray JNICALL Java_apdutest_probe_SenderProbe_sendThrough(JNIEnv* env, jclass,
                                                                        jobjectArray cards,
                                                                        jbyteArray command,
                                                                        jobjectArray answers) {
    return guarded<jlongArray>(env, nullptr, [&] {
        return jni_test::sendThrough<J6CFSender>(env, cards, command, answers);
    });
}

JNIEXPORT jbyteArray JNICALL Java_apdutest_probe_SenderProbe_atr(JNIEnv* env, jclass, jobject card) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        J6CFSender sender(env, card);
        const libapdu::bytes atr = sender.atr();
        if (env->ExceptionCheck()) throw std::logic_error("the sender left a Java exception");
        return toJava(env, atr);
    });
}

JNIEXPORT jbyteArray JNICALL Java_apdutest_probe_SenderProbe_control(JNIEnv* env, jclass,
                                                                     jobject card, jint code,
                                                                     jbyteArray out) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        J6CFSender sender(env, card);
        libapdu::bytes received = fromJava(env, out);
        sender.control(static_cast<libapdu::u32>(code), libapdu::bytes(4, 0), received);
        return toJava(env, received);
    });
}

// --- the native-method bodies over an in-memory token

JNIEXPORT jlong JNICALL Java_apdutest_probe_MemoryBridge_open(JNIEnv* env, jclass, jobject card) {
    return guarded<jlong>(env, 0, [&] {
        return registerToken(env, card, [](std::unique_ptr<libapdu::ISender> sender) {
            return new MemoryToken(nullptr, std::move(sender));
        });
    });
}

JNIEXPORT jlong JNICALL Java_apdutest_probe_MemoryBridge_openCardRead(JNIEnv* env, jclass,
                                                                      jobject card) {
    return guarded<jlong>(env, 0, [&] {
        return registerToken(env, card, [](std::unique_ptr<libapdu::ISender> sender) {
            return new CardReadToken(std::move(sender));
        });
    });
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_makeDir(JNIEnv* env, jclass, jlong handle,
                                                                jintArray fids) {
    guarded<int>(env, 0, [&] {
        memoryToken(handle).memoryFs().makeDir(pathOf(env, fids));
        return 0;
    });
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_makeFile(JNIEnv* env, jclass, jlong handle,
                                                                 jintArray fids, jbyteArray content) {
    guarded<int>(env, 0, [&] {
        memoryToken(handle).memoryFs().makeFile(pathOf(env, fids), fromJava(env, content), 2, 2);
        return 0;
    });
}

// The file's content, or null when there is no such file.
JNIEXPORT jbyteArray JNICALL Java_apdutest_probe_MemoryBridge_content(JNIEnv* env, jclass,
                                                                      jlong handle, jintArray fids) {
    return guarded<jbyteArray>(env, nullptr, [&]() -> jbyteArray {
        testing_support::MemoryFS& fs = memoryToken(handle).memoryFs();
        const libapdu::path p = pathOf(env, fids);
        if (!fs.exists(p)) return nullptr;
        return toJava(env, fs.content(p));
    });
}

// {type, size, read access, write access}, or null when there is no such object.
JNIEXPORT jintArray JNICALL Java_apdutest_probe_MemoryBridge_info(JNIEnv* env, jclass, jlong handle,
                                                                  jintArray fids) {
    return guarded<jintArray>(env, nullptr, [&]() -> jintArray {
        testing_support::MemoryFS& fs = memoryToken(handle).memoryFs();
        const libapdu::path p = pathOf(env, fids);
        if (!fs.exists(p)) return nullptr;
        const libapdu::CFileInfo info = fs.infoOf(p);
        const jint values[4] = {info.type, info.size, info.readAccess, info.writeAccess};
        jintArray out = env->NewIntArray(4);
        if (out == nullptr) throw std::runtime_error("no room for the record");
        env->SetIntArrayRegion(out, 0, 4, values);
        return out;
    });
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_setSerial(JNIEnv* env, jclass, jlong handle,
                                                                  jbyteArray id) {
    guarded<int>(env, 0, [&] {
        memoryToken(handle).memoryInfo().setId(2, fromJava(env, id));
        return 0;
    });
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_setPin(JNIEnv* env, jclass, jlong handle,
                                                               jbyteArray pin, jint tries) {
    guarded<int>(env, 0, [&] {
        testing_support::MemoryPin& memoryPin = memoryToken(handle).memoryPin();
        memoryPin.setPin(fromJava(env, pin));
        memoryPin.setTries(static_cast<libapdu::u8>(tries), 3);
        return 0;
    });
}

JNIEXPORT jbyteArray JNICALL Java_apdutest_probe_MemoryBridge_pin(JNIEnv* env, jclass, jlong handle) {
    return guarded<jbyteArray>(env, nullptr,
                               [&] { return toJava(env, memoryToken(handle).memoryPin().pin()); });
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_setSpaceLimit(JNIEnv* env, jclass,
                                                                      jlong handle, jint limit) {
    guarded<int>(env, 0, [&] {
        memoryToken(handle).memoryFs().setSpaceLimit(static_cast<std::size_t>(limit));
        return 0;
    });
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_destroyToken(JNIEnv* env, jclass,
                                                                     jobject card, jlong handle) {
    natives::destroyToken(env, card, handle);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_Login(JNIEnv* env, jclass, jobject card,
                                                              jlong handle, jcharArray pin) {
    natives::Login(env, card, handle, pin);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_Logout(JNIEnv* env, jclass, jobject card,
                                                               jlong handle) {
    natives::Logout(env, card, handle);
}

JNIEXPORT jstring JNICALL Java_apdutest_probe_MemoryBridge_getTokenSerial(JNIEnv* env, jclass,
                                                                          jobject card, jlong handle) {
    return natives::getTokenSerial(env, card, handle);
}

JNIEXPORT jstring JNICALL Java_apdutest_probe_MemoryBridge_getDirList(JNIEnv* env, jclass,
                                                                      jobject card, jlong handle) {
    return natives::getDirList(env, card, handle);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_openDir(JNIEnv* env, jclass, jobject card,
                                                                jlong handle, jstring name,
                                                                jboolean create) {
    natives::openDir(env, card, handle, name, create);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_closeDir(JNIEnv* env, jclass, jobject card,
                                                                 jlong handle, jboolean remove) {
    natives::closeDir(env, card, handle, remove);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_deleteFile(JNIEnv* env, jclass, jobject card,
                                                                   jlong handle, jint file) {
    natives::deleteFile(env, card, handle, file);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_storeFile(JNIEnv* env, jclass, jobject card,
                                                                  jlong handle, jint file,
                                                                  jbyteArray data, jboolean flag) {
    natives::storeFile(env, card, handle, file, data, flag);
}

JNIEXPORT jint JNICALL Java_apdutest_probe_MemoryBridge_getFileSize(JNIEnv* env, jclass, jobject card,
                                                                    jlong handle, jint file) {
    return natives::getFileSize(env, card, handle, file);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_readFile(JNIEnv* env, jclass, jobject card,
                                                                 jlong handle, jint file,
                                                                 jint ignored, jbyteArray buffer) {
    natives::readFile(env, card, handle, file, ignored, buffer);
}

JNIEXPORT void JNICALL Java_apdutest_probe_MemoryBridge_changePin(JNIEnv* env, jclass, jobject card,
                                                                  jlong handle, jcharArray oldPin,
                                                                  jcharArray newPin) {
    natives::changePin(env, card, handle, oldPin, newPin);
}

}  // extern "C"

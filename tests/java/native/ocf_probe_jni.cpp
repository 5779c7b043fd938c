// Test-only entry points into the OpenCard Framework sender of libCorvex, on its own: one
// exchange, many exchanges, the ATR, reader control and a call's binding, over any Java
// object a test passes as the card service.
#include <jni.h>

#include <stdexcept>
#include <string>

#include "OCFSender.h"

#include "jni_bytes.h"
#include "jni_guard.h"
#include "sender_calls.h"

namespace {

using BRNC::APDUSupport::OCFSender;
using jni_test::CALLERS_ANSWER_BUFFER;
using jni_test::NOTHING_RAISED;
using jni_test::fromJava;
using jni_test::guarded;
using jni_test::raisedBy;
using jni_test::requireNoPendingException;
using jni_test::toJava;

void setAnswer(JNIEnv* env, jobjectArray answer, const libapdu::bytes& received) {
    jbyteArray out = toJava(env, received);
    env->SetObjectArrayElement(answer, 0, out);
    env->DeleteLocalRef(out);
}

}  // namespace

extern "C" {

// Sends one command through a fresh sender over the service into a zero-filled buffer of the
// given size; answer[0] receives the buffer afterwards. Gives the code the sender raised,
// while it was made or while it sent, or -1.
JNIEXPORT jlong JNICALL Java_apdutest_probe_OCFSenderProbe_exchange(
    JNIEnv* env, jclass, jobject service, jbyteArray command, jint answerSize,
    jobjectArray answer) {
    return guarded<jlong>(env, 0, [&] {
        const libapdu::bytes sent = fromJava(env, command);
        libapdu::bytes received(static_cast<std::size_t>(answerSize), 0);
        const jlong raised = raisedBy(env, [&] {
            OCFSender sender(env, service);
            sender.send(sent, received);
        });
        setAnswer(env, answer, received);
        return raised;
    });
}

// The same command `count` times through one sender, each into a fresh buffer as the
// library's callers hand it; gives how many exchanges raised nothing.
JNIEXPORT jint JNICALL Java_apdutest_probe_OCFSenderProbe_repeat(JNIEnv* env, jclass,
                                                                 jobject service,
                                                                 jbyteArray command, jint count) {
    return guarded<jint>(env, 0, [&] {
        const libapdu::bytes sent = fromJava(env, command);
        OCFSender sender(env, service);
        jint answered = 0;
        for (jint i = 0; i < count; ++i) {
            libapdu::bytes received(CALLERS_ANSWER_BUFFER, 0);
            if (raisedBy(env, [&] { sender.send(sent, received); }) == NOTHING_RAISED) ++answered;
        }
        return answered;
    });
}

JNIEXPORT jbyteArray JNICALL Java_apdutest_probe_OCFSenderProbe_atr(JNIEnv* env, jclass,
                                                                   jobject service) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        OCFSender sender(env, service);
        const libapdu::bytes atr = sender.atr();
        requireNoPendingException(env);
        return toJava(env, atr);
    });
}

// A reader control request; gives the code raised, or -1, and leaves the output buffer in
// out[0].
JNIEXPORT jlong JNICALL Java_apdutest_probe_OCFSenderProbe_control(JNIEnv* env, jclass,
                                                                  jobject service, jint code,
                                                                  jobjectArray out) {
    return guarded<jlong>(env, 0, [&] {
        OCFSender sender(env, service);
        libapdu::bytes received = {0x01, 0x02, 0x03, 0x04};
        const jlong raised = raisedBy(env, [&] {
            sender.control(static_cast<libapdu::u32>(code), libapdu::bytes(4, 0), received);
        });
        setAnswer(env, out, received);
        return raised;
    });
}

// A sender made over `service` is handed `other` for a call, as the token module does, then
// sends the command through whatever binding stands. Gives the code the binding raised, or -1.
JNIEXPORT jlong JNICALL Java_apdutest_probe_OCFSenderProbe_bindAndSend(JNIEnv* env, jclass,
                                                                      jobject service,
                                                                      jobject other,
                                                                      jbyteArray command) {
    return guarded<jlong>(env, 0, [&] {
        const libapdu::bytes sent = fromJava(env, command);
        OCFSender sender(env, service);
        const jlong raised = raisedBy(env, [&] { sender.UpdateJavaParameters(env, other); });
        libapdu::bytes received(CALLERS_ANSWER_BUFFER, 0);
        sender.send(sent, received);
        return raised;
    });
}

// One sender made over services[0], then the command through each service in turn, bound as
// each native call binds its own; answers[i] receives exchange i's buffer. Gives the codes
// raised (-1 for none), or only the code of making the sender.
JNIEXPORT jlongArray JNICALL Java_apdutest_probe_OCFSenderProbe_sendThrough(
    JNIEnv* env, jclass, jobjectArray services, jbyteArray command, jobjectArray answers) {
    return guarded<jlongArray>(env, nullptr, [&] {
        return jni_test::sendThrough<OCFSender>(env, services, command, answers);
    });
}

}  // extern "C"

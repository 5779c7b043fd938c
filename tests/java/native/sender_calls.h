// What the probe libraries do with a sender of either deliverable: run a step and give the
// code it raised, and serve a run of card objects through one sender, as successive native
// calls on one token do.
#pragma once

#include <jni.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "libapdu.h"

#include "jni_bytes.h"

namespace jni_test {

const jlong NOTHING_RAISED = -1;
// What the library's callers hand a sender for most commands.
const std::size_t CALLERS_ANSWER_BUFFER = 258;

// The sender must leave no Java exception of its own behind, whatever it raised.
inline void requireNoPendingException(JNIEnv* env) {
    if (env->ExceptionCheck()) throw std::logic_error("the sender left a Java exception");
}

// The code raised by `step` (a card error or the bridge's own), or -1.
template <typename Step>
jlong raisedBy(JNIEnv* env, Step step) {
    jlong raised = NOTHING_RAISED;
    try {
        step();
    } catch (const libapdu::IException& e) {
        raised = e.code();
    } catch (const CAException& e) {
        raised = e.m_code;
    }
    requireNoPendingException(env);
    return raised;
}

// One sender made over cards[0], then the command sent once through each of the cards in
// turn, each bound to the sender as a native call binds its own. answers[i] receives the
// buffer of exchange i, zero-filled before it. Gives the code each exchange raised, or -1;
// only the code of making the sender when that failed.
template <typename Sender>
jlongArray sendThrough(JNIEnv* env, jobjectArray cards, jbyteArray command, jobjectArray answers) {
    if (cards == nullptr || answers == nullptr) throw std::invalid_argument("null array");
    const libapdu::bytes sent = fromJava(env, command);
    const jsize count = env->GetArrayLength(cards);
    if (count == 0 || env->GetArrayLength(answers) < count) throw std::invalid_argument("no room");

    std::unique_ptr<Sender> sender;
    jobject first = env->GetObjectArrayElement(cards, 0);
    std::vector<jlong> raised{raisedBy(env, [&] { sender.reset(new Sender(env, first)); })};
    env->DeleteLocalRef(first);
    if (sender) {
        raised.clear();
        for (jsize i = 0; i < count; ++i) {
            jobject card = env->GetObjectArrayElement(cards, i);
            libapdu::bytes received(CALLERS_ANSWER_BUFFER, 0);
            raised.push_back(raisedBy(env, [&] {
                sender->UpdateJavaParameters(env, card);
                sender->send(sent, received);
            }));
            jbyteArray out = toJava(env, received);
            env->SetObjectArrayElement(answers, i, out);
            env->DeleteLocalRef(out);
            env->DeleteLocalRef(card);
        }
    }
    jlongArray codes = env->NewLongArray(static_cast<jsize>(raised.size()));
    if (codes == nullptr) throw std::runtime_error("no room for the codes");
    env->SetLongArrayRegion(codes, 0, static_cast<jsize>(raised.size()), raised.data());
    return codes;
}

}  // namespace jni_test

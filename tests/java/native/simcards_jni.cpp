// The JVM tests' way to the simulated cards of tests/cards: the Java test cards forward every
// exchange here, so C++ and Java tests share one simulator per family. Test code only.
#include <jni.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cards/applet_datastore.h"
#include "cards/applet_gost.h"
#include "cards/applet_gost2.h"
#include "cards/applet_java.h"
#include "cards/applet_java_manager.h"
#include "cards/applet_minsa.h"
#include "cards/applet_morvane.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "cards/simulated_card.h"
#include "cards/vuvizoduv_ticket.h"

#include "jni_bytes.h"

namespace {

using jni_test::fromJava;
using jni_test::toJava;

using simcards::SimulatedCard;

// Turns a handle that open produced back into the SimulatedCard it released; every entry point
// below that takes a card goes through here.
SimulatedCard* cardOf(jlong handle) { return reinterpret_cast<SimulatedCard*>(handle); }

// Returns at once when a Java exception is already pending, so the first one reaches the caller.
// When FindClass fails it leaves its own exception pending, so Java still sees a failure.
void throwJava(JNIEnv* env, const char* javaClass, const std::string& message) {
    if (env->ExceptionCheck()) return;
    jclass type = env->FindClass(javaClass);
    if (type != nullptr) env->ThrowNew(type, message.c_str());
}

// Runs the body; C++ failures become Java exceptions, never crossing into the JVM.
template <typename Result, typename Body>
Result guarded(JNIEnv* env, Result onFailure, Body body) {
    // The catch clauses run in order. TransportFailure becomes IllegalStateException.
    // invalid_argument, which the helpers below throw for bad input, becomes
    // IllegalArgumentException; it must come before the std::exception clause, which would
    // otherwise take it.
    try {
        return body();
    } catch (const simcards::TransportFailure& e) {
        throwJava(env, "java/lang/IllegalStateException", e.what());
    } catch (const std::invalid_argument& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/RuntimeException", e.what());
    } catch (...) {
        // Anything not derived from std::exception still stops here instead of unwinding into the
        // JVM.
        throwJava(env, "java/lang/RuntimeException", "simulated card failure");
    }
    // Reached only after a Java exception was set; Java ignores this value once an exception is
    // pending.
    return onFailure;
}

// Overloads jni_test::fromJava for jstring arguments. The modified-UTF-8 characters are copied
// into a std::string and released at once, so no JNI buffer outlives the call. A null result from
// GetStringUTFChars means the JVM could not supply them.
std::string fromJava(JNIEnv* env, jstring text) {
    if (text == nullptr) throw std::invalid_argument("null family");
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) throw std::runtime_error("family not readable");
    std::string out(chars);
    env->ReleaseStringUTFChars(text, chars);
    return out;
}

// Applets selected by AID that a test may add to a card of another family.
std::vector<std::unique_ptr<simcards::SimulatedApplet>> appletsOf(const std::string& family) {
    // Family names match exactly and are case-sensitive. "Java" adds two applets, "DataStore"
    // whatever dataStoreApplets gives, and each other listed family adds one. An unknown name
    // throws invalid_argument, which guarded turns into IllegalArgumentException.
    std::vector<std::unique_ptr<simcards::SimulatedApplet>> out;
    if (family == "DataStore") {
        out = simcards::dataStoreApplets();
    } else if (family == "Java") {
        out.push_back(std::make_unique<simcards::JavaApplet>());
        out.push_back(std::make_unique<simcards::JavaManagerApplet>());
    } else if (family == "Minsa") {
        out.push_back(std::make_unique<simcards::MinsaApplet>());
    } else if (family == "Vuvizoduv") {
        out.push_back(std::make_unique<simcards::VuvizoduvApplet>());
    } else if (family == "Gost") {
        out.push_back(std::make_unique<simcards::GostApplet>());
    } else if (family == "Gost2") {
        out.push_back(std::make_unique<simcards::Gost2Applet>());
    } else if (family == "Morvane") {
        out.push_back(std::make_unique<simcards::MorvaneApplet>());
    } else {
        throw std::invalid_argument("no applet of the family \"" + family + "\" to add");
    }
    return out;
}

simcards::JavaManagerApplet& managerOf(jlong handle) {
    // applet<T>() gives null when the card holds no such applet, so a card without a Java card
    // manager fails with IllegalArgumentException.
    auto* manager = cardOf(handle)->applet<simcards::JavaManagerApplet>();
    if (manager == nullptr) throw std::invalid_argument("the card has no Java card manager");
    return *manager;
}

}  // namespace

extern "C" {

// A failure gives Java a handle of 0, which close accepts, since deleting a null pointer does
// nothing.
JNIEXPORT jlong JNICALL Java_apdutest_cards_SimCards_open(JNIEnv* env, jclass, jstring family) {
    return guarded<jlong>(env, 0, [&] {
        std::unique_ptr<SimulatedCard> card = simcards::makeCard(fromJava(env, family));
        // The Java card keeps its own record of the commands; nothing reads this one.
        card->keepLog(false);
        // The card is released only after keepLog returns, so an exception thrown earlier still
        // frees it. From here on Java owns the card until close.
        return reinterpret_cast<jlong>(card.release());
    });
}

// Frees the card. Java must not pass this handle to any entry point afterwards.
JNIEXPORT void JNICALL Java_apdutest_cards_SimCards_close(JNIEnv*, jclass, jlong card) {
    delete cardOf(card);
}

JNIEXPORT jobjectArray JNICALL Java_apdutest_cards_SimCards_families(JNIEnv* env, jclass) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        const std::vector<std::string>& names = simcards::cardFamilies();
        jclass stringClass = env->FindClass("java/lang/String");
        if (stringClass == nullptr) throw std::runtime_error("no String class");
        // Each element starts out null and is filled in the loop. If a name cannot be made, the
        // half-filled array is dropped and Java gets the exception.
        jobjectArray out = env->NewObjectArray(static_cast<jsize>(names.size()), stringClass, nullptr);
        if (out == nullptr) throw std::runtime_error("no room for the names");
        for (std::size_t i = 0; i < names.size(); ++i) {
            jstring name = env->NewStringUTF(names[i].c_str());
            if (name == nullptr) throw std::runtime_error("no room for a name");
            env->SetObjectArrayElement(out, static_cast<jsize>(i), name);
            // Each local reference is freed in the loop, so a long family list cannot exhaust the
            // JVM's local reference table.
            env->DeleteLocalRef(name);
        }
        return out;
    });
}

JNIEXPORT jbyteArray JNICALL Java_apdutest_cards_SimCards_transmit(JNIEnv* env, jclass, jlong card,
                                                                   jbyteArray command) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        // Starts empty; Java gets whatever send leaves in it.
        libapdu::bytes answer;
        cardOf(card)->send(fromJava(env, command), answer);
        return toJava(env, answer);
    });
}

JNIEXPORT jbyteArray JNICALL Java_apdutest_cards_SimCards_atr(JNIEnv* env, jclass, jlong card) {
    return guarded<jbyteArray>(env, nullptr, [&] { return toJava(env, cardOf(card)->atr()); });
}

JNIEXPORT void JNICALL Java_apdutest_cards_SimCards_addApplet(JNIEnv* env, jclass, jlong card,
                                                              jstring family) {
    guarded<int>(env, 0, [&] {
        // Each applet is moved into the card, which takes ownership. If addApplet throws partway,
        // the applets added before it stay on the card.
        for (auto& applet : appletsOf(fromJava(env, family))) cardOf(card)->addApplet(std::move(applet));
        return 0;
    });
}

JNIEXPORT void JNICALL Java_apdutest_cards_SimCards_setManagerVersion(JNIEnv* env, jclass,
                                                                      jlong card, jint version) {
    guarded<int>(env, 0, [&] {
        managerOf(card).setVersionByte(static_cast<libapdu::u8>(version));
        return 0;
    });
}

JNIEXPORT void JNICALL Java_apdutest_cards_SimCards_setChipData(JNIEnv* env, jclass, jlong card,
                                                                jbyteArray chip) {
    guarded<int>(env, 0, [&] {
        managerOf(card).setChipData(fromJava(env, chip));
        return 0;
    });
}

// failAt, throwAt and commandCount are not wrapped in guarded. They only narrow the numbers to the
// card's parameter types and forward them.
JNIEXPORT void JNICALL Java_apdutest_cards_SimCards_failAt(JNIEnv*, jclass, jlong card, jlong number,
                                                           jint sw) {
    cardOf(card)->failAt(static_cast<std::size_t>(number), static_cast<libapdu::u16>(sw));
}

JNIEXPORT void JNICALL Java_apdutest_cards_SimCards_throwAt(JNIEnv*, jclass, jlong card,
                                                            jlong number) {
    cardOf(card)->throwAt(static_cast<std::size_t>(number));
}

JNIEXPORT jlong JNICALL Java_apdutest_cards_SimCards_commandCount(JNIEnv*, jclass, jlong card) {
    return static_cast<jlong>(cardOf(card)->commandCount());
}

JNIEXPORT jstring JNICALL Java_apdutest_cards_SimCards_vuvizoduvTicket(JNIEnv* env, jclass,
                                                                       jint authType, jstring pin) {
    return guarded<jstring>(env, nullptr, [&] {
        // Checked here because GetStringLength cannot be given a null string.
        if (pin == nullptr) throw std::invalid_argument("null PIN");
        simcards::TicketContents contents;
        contents.authType = authType;
        contents.credential = simcards::VuvizoduvApplet::TICKET_CREDENTIAL;
        const jsize length = env->GetStringLength(pin);
        contents.pin.resize(static_cast<std::size_t>(length));
        // Copies the PIN's UTF-16 units straight into the storage of contents.pin, which was sized
        // to the string's length just above.
        env->GetStringRegion(pin, 0, length, reinterpret_cast<jchar*>(&contents.pin[0]));
        if (env->ExceptionCheck()) throw std::runtime_error("PIN not readable");
        // The ticket's text goes back to Java through NewStringUTF, which expects modified UTF-8.
        jstring text = env->NewStringUTF(simcards::issueTicket(contents).c_str());
        if (text == nullptr) throw std::runtime_error("no room for the ticket");
        return text;
    });
}

}  // extern "C"

// One card exchange through javax.smartcardio. The card object changes with every native call;
// each method is used only on objects of the class it was found on, and looked up again on
// the object in hand when that is of another class.
#include "J6CFSender.h"

#include <algorithm>

#include "BridgeErrors.h"
#include "CommandForm.h"
#include "JavaSteps.h"
#include "Secrets.h"

namespace BRNC {
namespace APDUSupport {

using libapdu::operator<<;

namespace {

// What a zero-filled answer buffer gives when a command went unanswered: callers' status-word
// checks see the same code whichever way the exchange failed.
const libapdu::u16 JAVA_STEP_FAILED = 0xFFFF;
// The card offers no usable channel: the token cannot be opened on it.
const libapdu::u16 NO_CHANNEL = 0x6B00;
const std::size_t STATUS_WORD = 2;
// javax.smartcardio's PC/SC provider refuses a raw transmit whose answer buffer has room for
// less than the longest short answer, whatever the command's Le asks for.
const std::size_t PROVIDER_ANSWER_ROOM = 256 + STATUS_WORD;
// References one exchange makes; the frame is popped when the exchange ends.
const jint EXCHANGE_REFERENCES = 16;

const char* const GET_BASIC_CHANNEL = "getBasicChannel";
const char* const GET_BASIC_CHANNEL_SIG = "()Ljavax/smartcardio/CardChannel;";
const char* const TRANSMIT = "transmit";
const char* const TRANSMIT_APDU_SIG =
    "(Ljavax/smartcardio/CommandAPDU;)Ljavax/smartcardio/ResponseAPDU;";
const char* const TRANSMIT_BYTES_SIG = "(Ljava/nio/ByteBuffer;Ljava/nio/ByteBuffer;)I";
const char* const COMMAND_APDU_CLASS = "javax/smartcardio/CommandAPDU";
const char* const CONSTRUCTOR = "<init>";
const char* const COMMAND_APDU_INIT_SIG = "([B)V";
const char* const GET_BYTES = "getBytes";
const char* const GET_BYTES_SIG = "()[B";
const char* const BYTE_BUFFER_CLASS = "java/nio/ByteBuffer";
const char* const WRAP = "wrap";
const char* const WRAP_SIG = "([B)Ljava/nio/ByteBuffer;";
const char* const GET_ATR = "getATR";
const char* const GET_ATR_SIG = "()Ljavax/smartcardio/ATR;";

}  // namespace

J6CFSender::J6CFSender(JNIEnv* env, jobject card)
    : m_appletId(0),
      m_env(env),
      m_card(card),
      m_getCardChannelMethodID(GET_BASIC_CHANNEL, GET_BASIC_CHANNEL_SIG),
      m_sendAPDUMethodID(TRANSMIT, TRANSMIT_APDU_SIG),
      m_sendBytesMethodID(TRANSMIT, TRANSMIT_BYTES_SIG),
      m_getBytesMethodID(GET_BYTES, GET_BYTES_SIG),
      m_makeCommandMethodID(COMMAND_APDU_CLASS, CONSTRUCTOR, COMMAND_APDU_INIT_SIG,
                            CNamedJavaMethod::INSTANCE),
      m_wrapMethodID(BYTE_BUFFER_CLASS, WRAP, WRAP_SIG, CNamedJavaMethod::STATIC) {
    if (env == nullptr || card == nullptr) RaiseBridgeError(ERROR_NULL_ARGUMENT);
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) libapdu::Raise(NO_CHANNEL);
    const CJavaSteps step(env, NO_CHANNEL);

    jobject channel = step(env->CallObjectMethod(card, m_getCardChannelMethodID.on(step, card)));
    m_sendAPDUMethodID.on(step, channel);
    m_sendBytesMethodID.on(step, channel);
}

// The card objects belong to the Java calls that supplied them; the classes held go with the
// members that hold them.
J6CFSender::~J6CFSender() {}

void J6CFSender::UpdateJavaParameters(JNIEnv* env, jobject card) {
    m_env = env;
    m_card = card;
}

void J6CFSender::send(const libapdu::bytes& command, libapdu::bytes& answer) {
    if (m_env == nullptr || m_card == nullptr) RaiseBridgeError(ERROR_NULL_ARGUMENT);
    JNIEnv* env = m_env;
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) libapdu::Raise(JAVA_STEP_FAILED);
    const CJavaSteps step(env, JAVA_STEP_FAILED);

    jobject channel =
        step(env->CallObjectMethod(m_card, m_getCardChannelMethodID.on(step, m_card)));

    // Commands carry PINs and keys: the copies made here are wiped, the native ones and the
    // Java ones alike, however the exchange ends.
    CWipedBytes adjusted(AdjustForCommandAPDU(command));
    if (IsIsoCommand(adjusted.get())) {
        sendAsCommandAPDU(step, channel, adjusted.get(), answer);
    } else {
        // CommandAPDU would refuse these; the card gets exactly what the family defines.
        sendAsBytes(step, channel, command, answer);
    }
}

void J6CFSender::sendAsCommandAPDU(const CJavaSteps& step, jobject channel,
                                   const libapdu::bytes& command, libapdu::bytes& answer) {
    JNIEnv* env = step.env();
    jbyteArray commandBytes = step.toJava(command);
    CWipedJavaBytes wipedCommand(env, commandBytes, static_cast<jsize>(command.size()));
    const jmethodID makeCommand = m_makeCommandMethodID.find(step);
    jobject commandObject =
        step(env->NewObject(m_makeCommandMethodID.type(), makeCommand, commandBytes));

    jobject response = step(
        env->CallObjectMethod(channel, m_sendAPDUMethodID.on(step, channel), commandObject));

    // The whole answer, data and status word, in one call.
    CWipedBytes received(TakeJavaBytes(step, response, m_getBytesMethodID));
    if (received.get().size() < STATUS_WORD) step.fail();
    // What the caller's buffer held goes with the copy, wiped.
    answer.swap(received.get());
}

void J6CFSender::sendAsBytes(const CJavaSteps& step, jobject channel,
                             const libapdu::bytes& command, libapdu::bytes& answer) {
    JNIEnv* env = step.env();
    const jmethodID wrap = m_wrapMethodID.find(step);
    jclass bufferClass = m_wrapMethodID.type();
    jbyteArray commandBytes = step.toJava(command);
    CWipedJavaBytes wipedCommand(env, commandBytes, static_cast<jsize>(command.size()));
    jobject commandBuffer = step(env->CallStaticObjectMethod(bufferClass, wrap, commandBytes));
    // Room for what the command can bring back, not for the longest answer there is, but
    // never less than the provider takes.
    const std::size_t expected = AnswerCapacity(command);
    const jsize capacity = static_cast<jsize>(std::max(expected, PROVIDER_ANSWER_ROOM));
    jbyteArray answerBytes = step(env->NewByteArray(capacity));
    CWipedJavaBytes wipedAnswer(env, answerBytes, capacity);
    jobject answerBuffer = step(env->CallStaticObjectMethod(bufferClass, wrap, answerBytes));

    const jint length = step.integer(env->CallIntMethod(
        channel, m_sendBytesMethodID.on(step, channel), commandBuffer, answerBuffer));
    // More than the Le allows is no answer to this command.
    if (length < 0 || static_cast<std::size_t>(length) > expected) step.fail();
    wipedAnswer.limitTo(length);
    CWipedBytes received(step.fromJava(answerBytes, length));
    answer.swap(received.get());
}

libapdu::bytes J6CFSender::atr() {
    if (m_env == nullptr || m_card == nullptr) RaiseBridgeError(ERROR_NULL_ARGUMENT);
    JNIEnv* env = m_env;
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) return libapdu::bytes();
    // An ATR that cannot be read matches no token type: the families recognised by it are
    // simply absent, so every failure here gives the empty ATR.
    try {
        const CJavaSteps step(env, JAVA_STEP_FAILED);
        jobject atrObject =
            step(env->CallObjectMethod(m_card, step.methodOf(m_card, GET_ATR, GET_ATR_SIG)));
        jbyteArray array = static_cast<jbyteArray>(step(env->CallObjectMethod(
            atrObject, step.methodOf(atrObject, GET_BYTES, GET_BYTES_SIG))));
        return step.wholeFromJava(array);
    } catch (const libapdu::IException&) {
        return libapdu::bytes();
    }
}

void J6CFSender::select_applet(unsigned short id) { m_appletId = id; }

}  // namespace APDUSupport
}  // namespace BRNC

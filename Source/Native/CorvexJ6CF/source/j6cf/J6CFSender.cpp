// One card exchange through javax.smartcardio. The card object changes with every native call,
// so the methods are looked up on the classes of the objects in hand at each exchange.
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
const char* const RESPONSE_APDU_CLASS = "javax/smartcardio/ResponseAPDU";
const char* const BYTE_BUFFER_CLASS = "java/nio/ByteBuffer";

// The calls into Java of one exchange: one that threw or gave nothing raises 0xFFFF.
CJavaSteps steps(JNIEnv* env) { return CJavaSteps(env, JAVA_STEP_FAILED); }

template <typename T>
T step(JNIEnv* env, T result) {
    return steps(env)(result);
}

jint stepInt(JNIEnv* env, jint result) { return steps(env).integer(result); }

jbyteArray toJavaBytes(JNIEnv* env, const libapdu::bytes& data) { return steps(env).toJava(data); }

libapdu::bytes fromJavaBytes(JNIEnv* env, jbyteArray array, jsize count) {
    return steps(env).fromJava(array, count);
}

libapdu::bytes wholeJavaBytes(JNIEnv* env, jbyteArray array, std::size_t more = 0) {
    return steps(env).wholeFromJava(array, more);
}

libapdu::u8 statusByte(jint value) {
    if (value < 0 || value > 0xFF) libapdu::Raise(JAVA_STEP_FAILED);
    return static_cast<libapdu::u8>(value);
}

}  // namespace

J6CFSender::J6CFSender(JNIEnv* env, jobject card)
    : m_appletId(0),
      m_env(env),
      m_card(card),
      m_getCardChannelMethodID(nullptr),
      m_sendAPDUMethodID(nullptr),
      m_sendBytesMethodID(nullptr) {
    if (env == nullptr || card == nullptr) RaiseBridgeError(ERROR_NULL_ARGUMENT);
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) libapdu::Raise(NO_CHANNEL);

    jclass cardClass = env->GetObjectClass(card);
    if (ClearJavaException(env) || cardClass == nullptr) libapdu::Raise(NO_CHANNEL);
    m_getCardChannelMethodID = env->GetMethodID(cardClass, GET_BASIC_CHANNEL, GET_BASIC_CHANNEL_SIG);
    if (ClearJavaException(env) || m_getCardChannelMethodID == nullptr) libapdu::Raise(NO_CHANNEL);

    jobject channel = env->CallObjectMethod(card, m_getCardChannelMethodID);
    if (ClearJavaException(env) || channel == nullptr) libapdu::Raise(NO_CHANNEL);
    jclass channelClass = env->GetObjectClass(channel);
    if (ClearJavaException(env) || channelClass == nullptr) libapdu::Raise(NO_CHANNEL);
    m_sendAPDUMethodID = env->GetMethodID(channelClass, TRANSMIT, TRANSMIT_APDU_SIG);
    if (ClearJavaException(env) || m_sendAPDUMethodID == nullptr) libapdu::Raise(NO_CHANNEL);
    m_sendBytesMethodID = env->GetMethodID(channelClass, TRANSMIT, TRANSMIT_BYTES_SIG);
    if (ClearJavaException(env) || m_sendBytesMethodID == nullptr) libapdu::Raise(NO_CHANNEL);
}

// The environment and card belong to the Java call that supplied them: nothing to release.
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

    jclass cardClass = step(env, env->GetObjectClass(m_card));
    m_getCardChannelMethodID =
        step(env, env->GetMethodID(cardClass, GET_BASIC_CHANNEL, GET_BASIC_CHANNEL_SIG));
    jobject channel = step(env, env->CallObjectMethod(m_card, m_getCardChannelMethodID));

    // Commands carry PINs and keys: the copies made here are wiped, the native ones and the
    // Java ones alike, however the exchange ends.
    CWipedBytes adjusted(AdjustForCommandAPDU(command));
    if (IsIsoCommand(adjusted.get())) {
        sendAsCommandAPDU(env, channel, adjusted.get(), answer);
    } else {
        // CommandAPDU would refuse these; the card gets exactly what the family defines.
        sendAsBytes(env, channel, command, answer);
    }
}

void J6CFSender::sendAsCommandAPDU(JNIEnv* env, jobject channel, const libapdu::bytes& command,
                                   libapdu::bytes& answer) {
    jclass channelClass = step(env, env->GetObjectClass(channel));
    m_sendAPDUMethodID = step(env, env->GetMethodID(channelClass, TRANSMIT, TRANSMIT_APDU_SIG));

    jbyteArray commandBytes = toJavaBytes(env, command);
    CWipedJavaBytes wipedCommand(env, commandBytes);
    jclass commandClass = step(env, env->FindClass(COMMAND_APDU_CLASS));
    jmethodID makeCommand = step(env, env->GetMethodID(commandClass, "<init>", "([B)V"));
    jobject commandObject = step(env, env->NewObject(commandClass, makeCommand, commandBytes));

    jobject response = step(env, env->CallObjectMethod(channel, m_sendAPDUMethodID, commandObject));

    jclass responseClass = step(env, env->FindClass(RESPONSE_APDU_CLASS));
    jmethodID getData = step(env, env->GetMethodID(responseClass, "getData", "()[B"));
    jmethodID getSW1 = step(env, env->GetMethodID(responseClass, "getSW1", "()I"));
    jmethodID getSW2 = step(env, env->GetMethodID(responseClass, "getSW2", "()I"));
    jbyteArray data =
        static_cast<jbyteArray>(step(env, env->CallObjectMethod(response, getData)));
    CWipedJavaBytes wipedData(env, data);
    const libapdu::u8 sw1 = statusByte(stepInt(env, env->CallIntMethod(response, getSW1)));
    const libapdu::u8 sw2 = statusByte(stepInt(env, env->CallIntMethod(response, getSW2)));

    CWipedBytes received(wholeJavaBytes(env, data, STATUS_WORD));
    received.get() << sw1 << sw2;
    // What the caller's buffer held goes with the copy, wiped.
    answer.swap(received.get());
}

void J6CFSender::sendAsBytes(JNIEnv* env, jobject channel, const libapdu::bytes& command,
                             libapdu::bytes& answer) {
    jclass channelClass = step(env, env->GetObjectClass(channel));
    m_sendBytesMethodID = step(env, env->GetMethodID(channelClass, TRANSMIT, TRANSMIT_BYTES_SIG));

    jclass bufferClass = step(env, env->FindClass(BYTE_BUFFER_CLASS));
    jmethodID wrap =
        step(env, env->GetStaticMethodID(bufferClass, "wrap", "([B)Ljava/nio/ByteBuffer;"));
    jbyteArray commandBytes = toJavaBytes(env, command);
    CWipedJavaBytes wipedCommand(env, commandBytes);
    jobject commandBuffer = step(env, env->CallStaticObjectMethod(bufferClass, wrap, commandBytes));
    // Room for what the command can bring back, not for the longest answer there is, but
    // never less than the provider takes.
    const std::size_t expected = AnswerCapacity(command);
    const jsize capacity = static_cast<jsize>(std::max(expected, PROVIDER_ANSWER_ROOM));
    jbyteArray answerBytes = step(env, env->NewByteArray(capacity));
    CWipedJavaBytes wipedAnswer(env, answerBytes);
    jobject answerBuffer = step(env, env->CallStaticObjectMethod(bufferClass, wrap, answerBytes));

    const jint length = stepInt(
        env, env->CallIntMethod(channel, m_sendBytesMethodID, commandBuffer, answerBuffer));
    // More than the Le allows is no answer to this command.
    if (length < 0 || static_cast<std::size_t>(length) > expected)
        libapdu::Raise(JAVA_STEP_FAILED);
    CWipedBytes received(fromJavaBytes(env, answerBytes, length));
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
        jclass cardClass = step(env, env->GetObjectClass(m_card));
        jmethodID getATR =
            step(env, env->GetMethodID(cardClass, "getATR", "()Ljavax/smartcardio/ATR;"));
        jobject atrObject = step(env, env->CallObjectMethod(m_card, getATR));
        jclass atrClass = step(env, env->GetObjectClass(atrObject));
        jmethodID getBytes = step(env, env->GetMethodID(atrClass, "getBytes", "()[B"));
        jbyteArray array = static_cast<jbyteArray>(step(env, env->CallObjectMethod(atrObject, getBytes)));
        return wholeJavaBytes(env, array);
    } catch (const libapdu::IException&) {
        return libapdu::bytes();
    }
}

void J6CFSender::select_applet(unsigned short id) { m_appletId = id; }

}  // namespace APDUSupport
}  // namespace BRNC

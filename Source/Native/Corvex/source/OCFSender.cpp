// One card exchange through an OpenCard Framework card service. Every native call brings its
// own card-service object; each method is used only on objects of the class it was found on,
// and looked up again on the object in hand when that is of another class.
#include "OCFSender.h"

#include "JavaSteps.h"
#include "Secrets.h"

namespace BRNC {
namespace APDUSupport {

namespace {

// Every failure of this transport: the token cannot reach its card through the service.
const libapdu::u16 SENDER_FAILED = 0x6B00;
// References one exchange makes; the frame is popped when the exchange ends.
const jint EXCHANGE_REFERENCES = 16;

const char* const GET_CARD_CHANNEL = "getCardChannel";
const char* const GET_CARD_CHANNEL_SIG = "()Lopencard/core/service/CardChannel;";
const char* const SEND_COMMAND_APDU = "sendCommandAPDU";
const char* const SEND_COMMAND_APDU_SIG =
    "(Lopencard/core/terminal/CommandAPDU;)Lopencard/core/terminal/ResponseAPDU;";
const char* const ALLOCATE_CARD_CHANNEL = "allocateCardChannel";
const char* const RELEASE_CARD_CHANNEL = "releaseCardChannel";
const char* const NO_ARGUMENTS_SIG = "()V";
const char* const COMMAND_APDU_CLASS = "opencard/core/terminal/CommandAPDU";
const char* const CONSTRUCTOR = "<init>";
const char* const COMMAND_APDU_INIT_SIG = "([B)V";
const char* const GET_BUFFER = "getBuffer";
const char* const GET_BUFFER_SIG = "()[B";
const char* const GET_CARD = "getCard";
const char* const GET_CARD_SIG = "()Lopencard/core/service/SmartCard;";
const char* const GET_CARD_ID = "getCardID";
const char* const GET_CARD_ID_SIG = "()Lopencard/core/terminal/CardID;";
const char* const GET_ATR = "getATR";
const char* const GET_ATR_SIG = "()[B";

jobject CardOfService(const CJavaSteps& step, jobject cardService) {
    jmethodID getCard = step.methodOf(cardService, GET_CARD, GET_CARD_SIG);
    return step(step.env()->CallObjectMethod(cardService, getCard));
}

}  // namespace

jobject SmartCardOf(JNIEnv* env, jobject cardService) {
    try {
        return CardOfService(CJavaSteps(env, SENDER_FAILED), cardService);
    } catch (const libapdu::IException&) {
        return nullptr;
    }
}

OCFSender::OCFSender(JNIEnv* env, jobject cardService)
    : m_appletId(0),
      m_env(env),
      m_card(cardService),
      m_getCardChannelMethodID(GET_CARD_CHANNEL, GET_CARD_CHANNEL_SIG),
      m_sendAPDUMethodID(SEND_COMMAND_APDU, SEND_COMMAND_APDU_SIG),
      m_getBufferMethodID(GET_BUFFER, GET_BUFFER_SIG),
      m_makeCommandMethodID(COMMAND_APDU_CLASS, CONSTRUCTOR, COMMAND_APDU_INIT_SIG,
                            CNamedJavaMethod::INSTANCE),
      m_allocateCardChannelMethodID(nullptr),
      m_releaseCardChannelMethodID(nullptr) {
    if (env == nullptr || cardService == nullptr) libapdu::Raise(SENDER_FAILED);
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) libapdu::Raise(SENDER_FAILED);
    const CJavaSteps step(env, SENDER_FAILED);

    // The channel only shows its class here; send asks the service for one every time.
    jobject channel = step(env->CallObjectMethod(
        cardService, m_getCardChannelMethodID.on(step, cardService)));
    m_sendAPDUMethodID.on(step, channel);
    m_allocateCardChannelMethodID =
        step.methodOf(cardService, ALLOCATE_CARD_CHANNEL, NO_ARGUMENTS_SIG);
    m_releaseCardChannelMethodID =
        step.methodOf(cardService, RELEASE_CARD_CHANNEL, NO_ARGUMENTS_SIG);
}

// The environment and card service belong to the Java call that supplied them; the classes
// held go with the members that hold them.
OCFSender::~OCFSender() {}

void OCFSender::UpdateJavaParameters(JNIEnv* env, jobject cardService) {
    const bool unbinding = env == nullptr && cardService == nullptr;
    if (!unbinding && (env == nullptr || cardService == nullptr)) libapdu::Raise(SENDER_FAILED);
    m_env = env;
    m_card = cardService;
}

void OCFSender::send(const libapdu::bytes& command, libapdu::bytes& answer) {
    if (m_env == nullptr || m_card == nullptr) libapdu::Raise(SENDER_FAILED);
    JNIEnv* env = m_env;
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) libapdu::Raise(SENDER_FAILED);
    const CJavaSteps step(env, SENDER_FAILED);

    // The command object takes the bytes as they are, whatever their form: the card gets
    // exactly what the family built. Commands carry PINs and keys, so the Java copy is
    // wiped however the exchange ends.
    jbyteArray commandBytes = step.toJava(command);
    CWipedJavaBytes wipedCommand(env, commandBytes, static_cast<jsize>(command.size()));
    const jmethodID makeCommand = m_makeCommandMethodID.find(step);
    jobject commandObject =
        step(env->NewObject(m_makeCommandMethodID.type(), makeCommand, commandBytes));

    jobject channel =
        step(env->CallObjectMethod(m_card, m_getCardChannelMethodID.on(step, m_card)));
    jobject response = step(
        env->CallObjectMethod(channel, m_sendAPDUMethodID.on(step, channel), commandObject));

    CWipedBytes received(TakeJavaBytes(step, response, m_getBufferMethodID));
    // What the caller's buffer held goes with the copy, wiped.
    answer.swap(received.get());
}

libapdu::bytes OCFSender::atr() {
    if (m_env == nullptr || m_card == nullptr) return libapdu::bytes();
    JNIEnv* env = m_env;
    CLocalFrame frame(env, EXCHANGE_REFERENCES);
    if (!frame.pushed()) return libapdu::bytes();
    // An ATR that cannot be read matches no token type: the families recognised by it are
    // simply absent, so every failure here gives the empty ATR.
    try {
        const CJavaSteps step(env, SENDER_FAILED);
        jobject card = CardOfService(step, m_card);
        jmethodID getCardID = step.methodOf(card, GET_CARD_ID, GET_CARD_ID_SIG);
        jobject cardId = step(env->CallObjectMethod(card, getCardID));
        jmethodID getATR = step.methodOf(cardId, GET_ATR, GET_ATR_SIG);
        jbyteArray array = static_cast<jbyteArray>(step(env->CallObjectMethod(cardId, getATR)));
        return step.wholeFromJava(array);
    } catch (const libapdu::IException&) {
        return libapdu::bytes();
    }
}

void OCFSender::select_applet(unsigned short id) { m_appletId = id; }

}  // namespace APDUSupport
}  // namespace BRNC

#include "apppin/pin_datastore.h"

#include "apppack/pack_secrets.h"

namespace libapdu {

namespace {

const bytes STATUS_COMMAND = {0x80, 0x30, 0x30, 0x00, 0x00};
const bytes LOGOUT_COMMAND = {0x80, 0x10, 0x30, 0x00, 0x00, 0x00};

constexpr u8 CLA = 0x80;
constexpr u8 INS = 0x10;
constexpr u8 P1_VERIFY = 0x10;
constexpr u8 P1_CHANGE = 0x20;

constexpr std::size_t SHORT_RECORD = 30;
constexpr std::size_t LONG_RECORD = 34;

// Fields of PIN i (1 to 3) in the status record sit at these offsets plus i.
constexpr std::size_t VERIFIED_AT = 6;
constexpr std::size_t TRIES_USED_AT = 9;
constexpr std::size_t TRIES_MAX_AT = 12;
constexpr std::size_t MIN_LENGTH_AT = 15;
constexpr std::size_t MAX_LENGTH_AT = 18;

constexpr u16 OUT_OF_RANGE = 0x6B00;
constexpr u16 VERIFIED = 0xFF;
constexpr u16 NOT_VERIFIED = 0x00;

// One length byte for the reference, one for the PIN's length, then the PIN.
constexpr std::size_t LARGEST_PIN = 0xFF - 2;

}  // namespace

CPinDataStore::CPinDataStore(IApplet* applet) : CPinCommon(applet) {}

void CPinDataStore::NamesInitProc() {
    m_pathUser.push_back(0x0001);
    m_pathAdmin.push_back(0x0002);
    m_pathGlobal.push_back(0x0003);
}

void CPinDataStore::select(const path& p) {
    // An empty path names no PIN; nothing is asked of the card for it.
    if (p.empty()) Raise(OUT_OF_RANGE);
    const u16 number = p.back();
    m_ref = static_cast<u16>(number - 1);
    readState(number);
}

void CPinDataStore::readState(u16 number) {
    m_info = CPinInfo();
    m_stateRead = true;

    bytes answer(258, 0);
    send(STATUS_COMMAND, answer);
    checkSW(answer);
    const std::size_t length = answer.size() - 2;
    if (length != SHORT_RECORD && length != LONG_RECORD) Raise(0x6281);
    if (number < 1 || number > 3) Raise(OUT_OF_RANGE);

    m_info.triesMax = answer[TRIES_MAX_AT + number];
    m_info.triesLeft = static_cast<u8>(answer[TRIES_MAX_AT + number] - answer[TRIES_USED_AT + number]);
    m_info.verifyState = answer[VERIFIED_AT + number] != 0 ? VERIFIED : NOT_VERIFIED;
    m_info.minLength = answer[MIN_LENGTH_AT + number];
    m_info.maxLength = answer[MAX_LENGTH_AT + number];
}

CPinInfo CPinDataStore::info() {
    if (!m_stateRead && m_ref != NO_REFERENCE) readState(static_cast<u16>(m_ref + 1));
    return m_info;
}

bytes CPinDataStore::pinCommand(u8 p1, const bytes& pin, const bytes& trailer) {
    if (pin.size() > info().maxLength || pin.size() > LARGEST_PIN) Raise(OUT_OF_RANGE);
    // Before any select there is no PIN to present to.
    if (m_ref == NO_REFERENCE) Raise(OUT_OF_RANGE);
    bytes command;
    // Sized once: a buffer that grew behind the PIN would leave a copy of it, unwiped.
    command.reserve(7 + pin.size() + trailer.size());
    command << CLA << INS << p1 << static_cast<u8>(0x00) << static_cast<u8>(pin.size() + 2)
            << static_cast<u8>(m_ref & 0xFF) << static_cast<u8>(pin.size()) << pin << trailer;
    return command;
}

void CPinDataStore::login(const bytes& pin) {
    bytes command = pinCommand(P1_VERIFY, pin);
    bytes answer(258, 0);
    {
        CWipeGuard guard(command);
        send(command, answer);
    }
    countVerification(answer, m_info);
}

void CPinDataStore::change(const bytes& newPin) {
    // A byte after the PIN that Lc does not count.
    bytes command = pinCommand(P1_CHANGE, newPin, {0x00});
    bytes answer(258, 0);
    {
        CWipeGuard guard(command);
        send(command, answer);
    }
    checkSW(answer);
}

void CPinDataStore::logout() {
    m_info.verifyState = NOT_VERIFIED;
    bytes answer(258, 0);
    send(LOGOUT_COMMAND, answer);
    raiseSW(extractSW(answer));
}

}  // namespace libapdu

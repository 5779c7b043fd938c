#include "apppin/pin_gost2.h"

#include "answer_data.h"
#include "apppack/pack_secrets.h"

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr u8 PIN_REFERENCE = 0x02;
constexpr u16 MAX_LENGTH = 32;

// Offsets in the PIN block of the status record.
constexpr std::size_t VERIFIED = 0;
constexpr std::size_t TRIES_MAX = 1;
constexpr std::size_t TRIES_USED = 2;
constexpr std::size_t LENGTH_BITS = 10;

// The PIN in the applet's own form: reference, length, PIN. The command is wiped by the
// caller once sent.
bytes pinCommand(u8 p1, const bytes& pin) {
    bytes command;
    command.reserve(7 + pin.size());
    command << CLA << u8{0x0A} << p1 << u8{0x00} << static_cast<u8>(pin.size() + 2)
            << PIN_REFERENCE << static_cast<u8>(pin.size()) << pin;
    return command;
}

}  // namespace

CPinGost2::CPinGost2(IApplet* applet) : CPinCounting(applet) {}

void CPinGost2::NamesInitProc() {
    m_pathUser = {0x0002};
    m_pathAdmin = {0x0001};
}

void CPinGost2::select(const path&) {
    m_info = CPinInfo();
    const bytes command = {CLA, 0x38, 0x20, 0x00, 0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    const bytes record = answerData(answer);
    // A record of kind 02 is 32 bytes long up to format 06, 33 bytes from format 07 on,
    // and its PIN block moves along with the extra byte.
    if (record.size() < 2 || record[0] != 0x02) Raise(0x6281);
    const bool shortForm = record[1] < 0x07;
    if (record.size() != (shortForm ? 32u : 33u)) Raise(0x6281);
    const u8* block = &record[shortForm ? 11 : 12];
    m_info.triesMax = block[TRIES_MAX];
    m_info.triesLeft = static_cast<u8>(block[TRIES_MAX] - block[TRIES_USED]);
    m_info.verifyState = block[VERIFIED] == 0x01 ? 0xFF : 0x00;
    m_info.minLength = static_cast<u16>((block[LENGTH_BITS] >> 5) + 6);
    m_info.maxLength = MAX_LENGTH;
}

void CPinGost2::login(const bytes& pin) {
    checkLength(pin, true);
    bytes command = pinCommand(0x10, pin);
    sendVerifying(command);
}

void CPinGost2::change(const bytes& newPin) {
    checkLength(newPin, true);
    if (m_info.verifyState == 0) Raise(0x6283);
    bytes command = pinCommand(0x20, newPin);
    CWipeGuard guard(command);
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

void CPinGost2::logout() {
    m_info.verifyState = 0;
    const bytes command = {CLA, 0x38, 0x10, 0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

}  // namespace libapdu

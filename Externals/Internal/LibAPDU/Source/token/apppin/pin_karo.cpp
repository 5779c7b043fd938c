#include "apppin/pin_karo.h"

#include "apppack/pack_secrets.h"

namespace libapdu {

namespace {

const bytes LOGOUT_COMMAND = {0x00, 0xDC, 0x00, 0x00, 0x01, 0x00};

constexpr u8 INS_VERIFY = 0x20;
constexpr u8 INS_CHANGE = 0xD4;

// The card's words for a PIN it did not accept.
constexpr u16 SW_PIN_REJECTED = 0x6982;
constexpr u16 SW_PIN_WRONG = 0x6416;
constexpr u16 WRONG_PIN = 0x6300;

constexpr std::size_t ANSWER_BUFFER = 2;
// Lc counts the length byte and the PIN.
constexpr std::size_t LARGEST_PIN = 0xFF - 1;

}  // namespace

CPinKaro::CPinKaro(IApplet* applet) : CPinCommon(applet) {}

void CPinKaro::NamesInitProc() { m_pathUser.push_back(0x0001); }

void CPinKaro::select(const path& p) {
    if (p != pathUser()) Raise(0x6A82);
}

CPinInfo CPinKaro::info() {
    CPinInfo fixed;
    fixed.minLength = 4;
    fixed.maxLength = 16;
    return fixed;
}

u16 CPinKaro::sendPin(u8 ins, const bytes& pin) {
    if (pin.size() > LARGEST_PIN) Raise(0x6B00);
    bytes command;
    command << 0x00 << ins << 0x00 << 0x00 << static_cast<u8>(pin.size() + 1)
            << static_cast<u8>(pin.size()) << pin;
    bytes answer(ANSWER_BUFFER, 0);
    {
        CWipeGuard guard(command);
        send(command, answer);
    }
    return extractSW(answer);
}

void CPinKaro::login(const bytes& pin) {
    const u16 sw = sendPin(INS_VERIFY, pin);
    raiseSW(sw == SW_PIN_REJECTED || sw == SW_PIN_WRONG ? WRONG_PIN : sw);
}

void CPinKaro::change(const bytes& newPin) {
    const u16 sw = sendPin(INS_CHANGE, newPin);
    // The card's session ends with every change, accepted or not; a refused logout is
    // what the caller hears.
    logout();
    raiseSW(sw == SW_PIN_WRONG ? WRONG_PIN : sw);
}

void CPinKaro::logout() {
    bytes answer(ANSWER_BUFFER, 0);
    send(LOGOUT_COMMAND, answer);
    checkSW(answer);
}

}  // namespace libapdu

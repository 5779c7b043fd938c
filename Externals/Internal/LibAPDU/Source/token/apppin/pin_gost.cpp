#include "apppin/pin_gost.h"

#include "answer_data.h"
#include "apppack/pack_secrets.h"

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr std::size_t STATUS_RECORD = 24;
constexpr std::size_t VERIFIED = 0;
constexpr std::size_t TRIES_MAX = 11;
constexpr std::size_t USER_TRIES_USED = 12;
constexpr std::size_t ADMIN_TRIES_USED = 13;
constexpr u16 MIN_LENGTH = 6;
constexpr u16 MAX_LENGTH = 32;

// The slot where the PIN of the last login waits for a change.
constexpr std::size_t PIN_SLOT = 0;

}  // namespace

CPinGost::CPinGost(IApplet* applet) : CPinCounting(applet) {}

void CPinGost::NamesInitProc() {
    m_pathUser = {0x0002};
    m_pathAdmin = {0x0001};
}

void CPinGost::select(const path& p) {
    if (p.empty()) Raise(0x6B00);
    m_ref = static_cast<u16>(p.back() - 1);
    m_info = CPinInfo();
    const bytes command = {CLA, 0x15, 0x10, 0x00, 0x01, 0x01};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    const bytes status = answerData(answer);
    if (status.size() < STATUS_RECORD) Raise(0x6281);
    // The counters of both PINs share one maximum.
    const u8 used = p == pathAdmin() ? status[ADMIN_TRIES_USED] : status[USER_TRIES_USED];
    m_info.triesMax = status[TRIES_MAX];
    m_info.triesLeft = static_cast<u8>(status[TRIES_MAX] - used);
    m_info.verifyState = status[VERIFIED] != 0 ? 0xFF : 0x00;
    m_info.minLength = MIN_LENGTH;
    m_info.maxLength = MAX_LENGTH;
}

void CPinGost::login(const bytes& pin) {
    checkLength(pin, false);
    IAppPack* pack = applet()->pack();
    pack->keyClear();
    bytes command;
    command.reserve(7 + pin.size());
    command << CLA << u8{0x10} << u8{0x20} << u8{0x00} << static_cast<u8>(pin.size() + 2)
            << static_cast<u8>(m_ref) << static_cast<u8>(pin.size()) << pin;
    sendVerifying(command);
    pack->keySet(PIN_SLOT, pin);
}

void CPinGost::change(const bytes& newPin) {
    checkLength(newPin, false);
    IAppPack* pack = applet()->pack();
    bytes old = pack->keyGet(PIN_SLOT);
    // Used once: a refused change must not be followed by another that spends a card try
    // on the same PIN.
    pack->keyClear();
    bytes command;
    CWipeGuard guard(old, command);
    // Sized once for the header's eight bytes and both PINs: a buffer that grew would leave a
    // copy of the old PIN behind, unwiped.
    command.reserve(8 + old.size() + newPin.size());
    command << CLA << u8{0x10} << u8{0x10} << u8{0x00}
            << static_cast<u8>(old.size() + newPin.size() + 3) << static_cast<u8>(m_ref)
            << static_cast<u8>(old.size()) << static_cast<u8>(newPin.size()) << old << newPin;
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

void CPinGost::logout() {
    m_info.verifyState = 0;
    applet()->pack()->keyClear();
    const bytes command = {CLA, 0x15, 0x20, 0x00, 0x01, 0x01};
    bytes answer;
    send(command, answer);
    u16 sw = extractSW(answer);
    // Words with which the applet reports that no PIN was presented: nothing to undo.
    if (sw == 0x0101 || sw == 0x6E01 || sw == 0x6D01) sw = 0x9000;
    raiseSW(sw);
}

}  // namespace libapdu

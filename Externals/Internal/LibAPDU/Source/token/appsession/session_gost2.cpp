/*
 * Builds the Gost2 session commands, all of class 80, and judges each status word through the
 * facet base. The secure-messaging set-up takes two exchanges, 80 4E 10 04 and then 80 4E 20 00.
 * Each checks its value's length before sending and demands an answer of exactly that length. The
 * session modes 80 AA 10 xx share setSession, which closes any mode this facet opened before
 * sending the new one.
 */
#include "appsession/session_gost2.h"

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr u8 INS_SM = 0x4E;
constexpr u8 INS_SESSION = 0xAA;

constexpr std::size_t KEY_VALUE = 64;
constexpr std::size_t FINISH_VALUE = 32;
constexpr std::size_t STATUS_RECORD = 32;
constexpr std::size_t SM_STATUS = 23;

constexpr u8 MODE_STRICT = 0x01;
constexpr u8 MODE_STANDARD = 0x02;
constexpr u8 MODE_LIMITED = 0x03;
constexpr u8 MODE_OFFLINE = 0x0A;

}  // namespace

CSessionGost2::CSessionGost2(IApplet* applet) : CFacetBase(applet) {}

bytes CSessionGost2::startSetMorvaneSM(const bytes& key, u8 index) {
    if (key.size() != KEY_VALUE || index > 4) Raise(0x6B00);
    bytes command;
    command << CLA << INS_SM << u8{0x10} << u8{0x04};
    // Slot 0 names no slot: its index byte is left out.
    if (index == 0)
        command << u8{0x41};
    else
        command << u8{0x42} << index;
    command << u8{0x01} << key << u8{0x00};
    return exactAnswer(command, KEY_VALUE, 0x6281);
}

bytes CSessionGost2::finishSetMorvaneSM(const bytes& value) {
    if (value.size() != FINISH_VALUE) Raise(0x6B00);
    bytes command;
    command << CLA << INS_SM << u8{0x20} << u8{0x00} << u8{0x20} << value;
    return exactAnswer(command, FINISH_VALUE, 0x6281);
}

u8 CSessionGost2::getStatusSM() {
    const bytes command = {CLA, 0x38, 0x20, 0x00, 0x00};
    // Byte 23 is read only after the answer proved to hold 32 data bytes, so the index stays in
    // range.
    return exactAnswer(command, STATUS_RECORD, 0x6281)[SM_STATUS];
}

void CSessionGost2::setStatusSM(const u8& status) {
    if (status != 0 && status != 2 && status != 3) Raise(0x6B00);
    // The current status is read first: from any status but 2 or 3 the change raises 0x6900 and no
    // command is sent.
    const u8 now = getStatusSM();
    if (now != 2 && now != 3) Raise(0x6900);
    bytes command;
    command << CLA << INS_SM << u8{0x30} << u8{0x00} << u8{0x01} << status;
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

void CSessionGost2::setStrictSession(const bytes& data) { setSessionWithData(MODE_STRICT, data); }

void CSessionGost2::setStandartSession(const bytes& data) {
    setSessionWithData(MODE_STANDARD, data);
}

void CSessionGost2::setLimitedSession() { setSession({CLA, INS_SESSION, 0x10, MODE_LIMITED}); }

void CSessionGost2::setOfflineSession() { setSession({CLA, INS_SESSION, 0x10, MODE_OFFLINE}); }

void CSessionGost2::setSessionWithData(u8 mode, const bytes& data) {
    // The data and its two bytes of tag and length must fit the one-byte Lc.
    if (data.size() > 0xFF - 2) Raise(0x6B00);
    bytes command;
    // Lc counts the data plus two bytes; for example, 10 data bytes give Lc 0C.
    command << CLA << INS_SESSION << u8{0x10} << mode << static_cast<u8>(data.size() + 2)
            << u8{0x02};
    add_1(command, data);
    setSession(command);
}

void CSessionGost2::setSession(const bytes& command) {
    endSession();
    bytes answer;
    send(command, answer);
    checkSW(answer);
    // opened turns true only once the status word passed, so a refused mode leaves nothing marked
    // open for endSession to close.
    opened = true;
}

void CSessionGost2::endSession() {
    if (!opened) return;
    const bytes command = {CLA, INS_SESSION, 0x20, 0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    opened = false;
}

}  // namespace libapdu

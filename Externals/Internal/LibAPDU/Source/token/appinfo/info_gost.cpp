/*
 * Answers version, identifier and free memory from the Gost status record, which is read anew on
 * every call and cut to its first 24 bytes, and asks the card for random bytes in a single
 * command.
 */
#include "appinfo/info_gost.h"

namespace libapdu {

namespace {

const bytes STATUS_COMMAND = {0x80, 0x15, 0x10, 0x00, 0x01, 0x01};

constexpr std::size_t RECORD_SIZE = 24;
constexpr std::size_t VERSION_AT = 1;
constexpr std::size_t VERSION_SIZE = 4;
constexpr std::size_t FREE_AT = 9;
constexpr std::size_t ID_AT = 16;
constexpr std::size_t ID_SIZE = 8;

constexpr unsigned long long LARGEST_COUNT = 0xFFFF;

}  // namespace

CInfoGost::CInfoGost(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoGost::get_status() {
    bytes answer(258, 0);
    send(STATUS_COMMAND, answer);
    checkSW(answer);
    if (answer.size() - 2 < RECORD_SIZE) Raise(0x6281);
    // Keeping only the first 24 bytes drops the status word along with anything past the record.
    answer.resize(RECORD_SIZE);
    return answer;
}

bytes CInfoGost::version(u8) {
    const bytes record = get_status();
    return bytes(record.begin() + VERSION_AT, record.begin() + VERSION_AT + VERSION_SIZE);
}

bytes CInfoGost::id(u8) {
    const bytes record = get_status();
    return bytes(record.begin() + ID_AT, record.begin() + ID_AT + ID_SIZE);
}

u32 CInfoGost::memoryFree() {
    const bytes record = get_status();
    // Bytes 9 and 10, high byte first.
    return static_cast<u32>(record[FREE_AT] << 8 | record[FREE_AT + 1]);
}

bytes CInfoGost::rnd(unsigned long long n) {
    // The count travels in two bytes: a larger one would ask the card for something else.
    if (n > LARGEST_COUNT) Raise(0x6B00);
    bytes command = {0x80, 0x14, 0x40, 0x00, 0x02};
    // Lc 02 covers the two count bytes; Le 00 follows them.
    add_w(command, static_cast<u16>(n));
    command << static_cast<u8>(0x00);
    return exactAnswer(command, static_cast<std::size_t>(n), 0x6281);
}

}  // namespace libapdu

/*
 * Reads the configuration record with one fixed command and cuts each answer out of it at fixed
 * offsets. config() checks the status word, refuses a record shorter than 19 data bytes and strips
 * the status word. Every accessor calls config() once, so each question costs one exchange and
 * nothing is kept between calls.
 */
#include "appinfo/info_karo.h"

namespace libapdu {

namespace {

const bytes GET_CONFIGURATION = {0x00, 0xDA, 0x00, 0x00, 0x01, 0x00, 0x00};

constexpr std::size_t ANSWER_BUFFER = 258;
// Fields of the record; the bytes between total and free memory, and those after the colour,
// carry nothing the host reads.
constexpr std::size_t ID_AT = 0;
constexpr std::size_t ID_SIZE = 4;
constexpr std::size_t VERSION_AT = 4;
constexpr std::size_t VERSION_SIZE = 2;
constexpr std::size_t TOTAL_AT = 6;
constexpr std::size_t FREE_AT = 16;
constexpr std::size_t COLOR_AT = 18;
constexpr std::size_t RECORD_MIN = 19;

}  // namespace

CInfoKaro::CInfoKaro(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoKaro::config() {
    bytes answer(ANSWER_BUFFER, 0);
    send(GET_CONFIGURATION, answer);
    checkSW(answer);
    // Nineteen data bytes reach the colour at offset 18, so every accessor's offsets stay inside
    // the record.
    if (answer.size() < RECORD_MIN + 2) Raise(0x6281);
    answer.resize(answer.size() - 2);
    return answer;
}

bytes CInfoKaro::id(u8) {
    const bytes record = config();
    return bytes(record.begin() + ID_AT, record.begin() + ID_AT + ID_SIZE);
}

bytes CInfoKaro::version(u8) {
    const bytes record = config();
    return bytes(record.begin() + VERSION_AT, record.begin() + VERSION_AT + VERSION_SIZE);
}

// Two little-endian bytes at offset 6: 00 10 gives 0x1000, that is 4096.
u32 CInfoKaro::memoryTotal() { return fromLittleEndian<u16>(&config()[TOTAL_AT]); }

u32 CInfoKaro::memoryFree() { return fromLittleEndian<u16>(&config()[FREE_AT]); }

u8 CInfoKaro::color() { return config()[COLOR_AT]; }

}  // namespace libapdu

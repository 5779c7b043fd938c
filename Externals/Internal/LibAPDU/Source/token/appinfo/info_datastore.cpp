/*
 * Answers version, identifier and free memory from the DataStore status record, which get_status
 * fetches anew on every call, and takes memory figures from the application manager when it
 * answers. memoryFree falls back to the record; memoryTotal has no fallback.
 */
#include "appinfo/info_datastore.h"

namespace libapdu {

namespace {

const bytes STATUS_COMMAND = {0x80, 0x30, 0x30, 0x00, 0x00};

constexpr std::size_t SHORT_RECORD = 30;
constexpr std::size_t LONG_RECORD = 34;

constexpr std::size_t VERSION_AT = 0;
constexpr std::size_t VERSION_SIZE = 3;
constexpr std::size_t ID_AT = 22;
constexpr std::size_t ID_SIZE = 8;
// Free memory: a 16-bit figure in the short record, a 32-bit one after the identifier in
// the long record; both big-endian.
constexpr std::size_t SHORT_FREE_AT = 5;
constexpr std::size_t LONG_FREE_AT = 30;

bytes slice(const bytes& record, std::size_t at, std::size_t size) {
    return bytes(record.begin() + at, record.begin() + at + size);
}

}  // namespace

CInfoDataStore::CInfoDataStore(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoDataStore::get_status() {
    bytes answer(258, 0);
    send(STATUS_COMMAND, answer);
    checkSW(answer);
    // The status word is dropped before the length check, so the 30 and 34 of the constants count
    // data bytes only.
    answer.resize(answer.size() - 2);
    if (answer.size() != SHORT_RECORD && answer.size() != LONG_RECORD) Raise(0x6281);
    return answer;
}

bytes CInfoDataStore::version(u8) { return slice(get_status(), VERSION_AT, VERSION_SIZE); }

bytes CInfoDataStore::id(u8) { return slice(get_status(), ID_AT, ID_SIZE); }

u32 CInfoDataStore::memoryFree() {
    u32 free = 0;
    // A false return leaves free untouched, so the record is read next.
    if (Quorvel3GetMemory(nullptr, &free)) return free;
    const bytes record = get_status();
    if (record.size() == SHORT_RECORD)
        return static_cast<u32>(record[SHORT_FREE_AT] << 8 | record[SHORT_FREE_AT + 1]);
    u32 value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | record[LONG_FREE_AT + i];
    return value;
}

u32 CInfoDataStore::memoryTotal() {
    u32 total = 0;
    return Quorvel3GetMemory(&total, nullptr) ? total : 0xFFFFFFFFu;
}

}  // namespace libapdu

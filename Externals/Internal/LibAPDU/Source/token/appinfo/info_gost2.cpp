#include "appinfo/info_gost2.h"

#include <algorithm>

#include "answer_data.h"

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr u8 INS_GET = 0x38;

constexpr u8 TAG_APPLET = 0x00;
constexpr u8 TAG_FEATURES = 0x04;
constexpr u8 TAG_SM_SLOT = 0x08;

// Record 00 comes in two forms: 32 bytes when it begins 02 with a second byte below 07,
// 33 bytes otherwise. Record 04 is 13 bytes long beside the short form, 16 otherwise.
bool shortForm(const bytes& record) { return record.size() >= 2 && record[0] == 0x02 && record[1] < 0x07; }

// Expected lengths by tag; 0 where the tag is no record of get_info.
constexpr std::size_t RECORD_LENGTHS[] = {33, 0, 64, 32, 16, 2, 1, 1, 0, 6, 0, 32};

constexpr std::size_t ID_LENGTH = 8;
// The free memory sits this far from the record's end, whichever form it has.
constexpr std::size_t FREE_MEMORY_FROM_END = 26;
constexpr std::size_t VERSION_LENGTH = 3;

constexpr std::size_t RANDOM_PIECE = 32;
constexpr std::size_t SM_INFO = 29;
constexpr u8 SM_SUPPORT_BIT = 0x04;

}  // namespace

CInfoGost2::CInfoGost2(IApplet* applet) : CInfoCommon(applet) {}

bytes CInfoGost2::get_info(u8 tag) {
    if (tag >= sizeof(RECORD_LENGTHS) / sizeof(RECORD_LENGTHS[0]) || RECORD_LENGTHS[tag] == 0)
        Raise(0x6B00);
    std::size_t expected = RECORD_LENGTHS[tag];
    // Which form record 04 has depends on record 00.
    if (tag == TAG_FEATURES && shortForm(get_info(TAG_APPLET))) expected = 13;

    bytes command;
    command << CLA << INS_GET << u8{0x20} << tag << u8{0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    bytes data = answerData(answer);
    if (tag == TAG_APPLET && shortForm(data)) expected = 32;
    if (data.size() != expected) Raise(0x6281);
    return data;
}

bytes CInfoGost2::rnd(unsigned long long count) {
    const bytes command = {CLA, 0x3E, 0xD0, 0x00, 0x00};
    bytes random;
    // The card gives 32 bytes at a time; the last piece is cut to what was asked.
    while (random.size() < count) {
        const bytes piece = exactAnswer(command, RANDOM_PIECE, 0x6281);
        const std::size_t take =
            static_cast<std::size_t>(std::min<unsigned long long>(RANDOM_PIECE, count - random.size()));
        random.insert(random.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return random;
}

bytes CInfoGost2::version(u8) {
    const bytes record = get_info(TAG_APPLET);
    return bytes(record.begin(), record.begin() + VERSION_LENGTH);
}

bytes CInfoGost2::id(u8) {
    const bytes record = get_info(TAG_APPLET);
    return bytes(record.end() - ID_LENGTH, record.end());
}

u32 CInfoGost2::memoryFree() {
    const bytes record = get_info(TAG_APPLET);
    const u8* p = &record[record.size() - FREE_MEMORY_FROM_END];
    return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]};
}

bool CInfoGost2::isMorvaneSMSupport() {
    const bytes record = get_info(TAG_FEATURES);
    // Only the long form has the byte that tells.
    return record.size() == 16 && (record[15] & SM_SUPPORT_BIT) != 0;
}

bytes CInfoGost2::getMorvaneSMInfo(u8 slot) {
    if (slot < 1 || slot > 4) Raise(0x6B00);
    bytes command;
    command << CLA << INS_GET << u8{0x20} << TAG_SM_SLOT << u8{0x01} << slot << u8{0x00};
    return exactAnswer(command, SM_INFO, 0x6281);
}

void CInfoGost2::setMorvaneSMInfo(const bytes& a, u8 b, const bytes& c, const bytes& d,
                                  u8 mode) {
    if (a.size() != 4) Raise(0x6B00);
    if (b < 1 || b > 3) Raise(0x6B00);
    if (c.size() != 16) Raise(0x6B00);
    if (d.size() != 64) Raise(0x6B00);
    if (mode != 2 && mode != 4) Raise(0x6B00);
    bytes command;
    if (mode == 2)
        command << CLA << u8{0x0A} << u8{0x20};
    else
        command << CLA << u8{0x3A} << u8{0x30};
    command << u8{0x01} << u8{0x56} << mode << a << b << c << d;
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

}  // namespace libapdu

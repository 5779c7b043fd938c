#include "appfs/fs_karo.h"

namespace libapdu {

namespace {

constexpr u16 MF = 0x3F00;
constexpr u8 KIND_FILE = 0x01;
constexpr u8 KIND_DIR = 0x02;

// The card's own words for a missing object, an existing one and a refused delete.
constexpr u16 SW_NOT_FOUND = 0x6407;
constexpr u16 SW_EXISTS = 0x6408;
constexpr u16 SW_REFUSED = 0x6406;

constexpr std::size_t ANSWER_BUFFER = 258;
constexpr std::size_t RECORD_SIZE = 8;
constexpr std::size_t RECORD_KIND_AT = 2;
constexpr std::size_t RECORD_READ_FLAG_AT = 3;
constexpr std::size_t RECORD_SIZE_AT = 4;
// The listing's data starts with two bytes that carry no FID.
constexpr std::size_t LIST_HEADER = 2;

// Appends a 16-bit value low byte first.
bytes& addLittle(bytes& out, u16 v) {
    return out << static_cast<u8>(v & 0xFF) << static_cast<u8>(v >> 8);
}

// The card's status word with one of its own words read as the code callers know.
u16 remap(u16 sw, u16 cardWord, u16 code) { return sw == cardWord ? code : sw; }

}  // namespace

CFSKaro::CFSKaro(IApplet* applet)
    : CFSCommon(applet), m_cursor(applet, [this](const path& p) { select(p); }) {}

void CFSKaro::select(path p) {
    if (p.empty() || p.front() != MF) p.insert(p.begin(), MF);
    // Lc counts the zero byte, the FID count and two bytes per FID, in one byte.
    const std::size_t lc = 2 * p.size() + 2;
    if (lc > 0xFF) Raise(0x6B00);

    bytes command;
    command << 0x00 << 0xA4 << 0x00 << 0x00 << static_cast<u8>(lc) << 0x00
            << static_cast<u8>(p.size());
    for (u16 fid : p) addLittle(command, fid);
    command << static_cast<u8>(RECORD_SIZE);

    m_cursor.moving([&] {
        bytes answer(ANSWER_BUFFER, 0);
        send(command, answer);
        raiseSW(remap(extractSW(answer), SW_NOT_FOUND, 0x6A82));
        if (answer.size() != RECORD_SIZE + 2) Raise(0x6281);

        const u8 user = pinUser();
        CFileInfo record;
        record.size = fromLittleEndian<u16>(&answer[RECORD_SIZE_AT]);
        if (answer[RECORD_KIND_AT] == KIND_DIR) {
            record.type = 2;
            record.readAccess = 0;
        } else {
            record.type = 1;
            record.readAccess = answer[RECORD_READ_FLAG_AT] != 0 ? user : 0;
        }
        record.writeAccess = user;
        m_cursor.stand(p, record);
    });
}

void CFSKaro::create(u16 fid, CFileInfo info) {
    valid_name(fid);
    bytes command;
    command << 0x00 << 0xE0 << 0x00 << 0x00 << 0x06;
    if (info.type == 2) {
        command << KIND_DIR << 0x00;
        addLittle(command, 0);
    } else if (info.type == 1) {
        command << KIND_FILE << info.readAccess;
        addLittle(command, info.size);
    } else {
        Raise(0xFACE);
    }
    addLittle(command, fid) << 0x00;
    m_cursor.require();

    bytes answer(ANSWER_BUFFER, 0);
    send(command, answer);
    raiseSW(remap(extractSW(answer), SW_EXISTS, 0x6A89));
}

void CFSKaro::remove() {
    // The delete names no object: it takes whatever the card has current.
    bytes command;
    command << 0x00 << 0xE2 << 0x00 << 0x00 << 0x01
            << (m_cursor.object().type == 2 ? KIND_DIR : KIND_FILE);
    m_cursor.moving([&] {
        bytes answer(ANSWER_BUFFER, 0);
        send(command, answer);
        raiseSW(remap(extractSW(answer), SW_REFUSED, 0x6900));
    });
    m_cursor.lose();
}

std::vector<u16> CFSKaro::list(u8 kind) {
    if (m_cursor.object().type != 2) Raise(0x6283);
    bytes command;
    command << 0x00 << 0xD2 << 0x00 << 0x00 << 0x03 << 0x00 << 0x04
            << (kind == 2 ? KIND_DIR : KIND_FILE) << 0x00;
    bytes answer(ANSWER_BUFFER, 0);
    send(command, answer);
    checkSW(answer);

    const std::size_t end = answer.size() - 2;
    if (end < LIST_HEADER) Raise(0x6281);
    std::vector<u16> fids;
    // Whole pairs only: a lone last byte has no partner and is no FID.
    for (std::size_t at = LIST_HEADER; at + 2 <= end; at += 2)
        fids.push_back(fromLittleEndian<u16>(&answer[at]));
    return fids;
}

void CFSKaro::read_bit(bytes& chunk, u16 offset) {
    const std::size_t n = chunk.size();
    checkInside(m_cursor.object(), offset, n, 0x6282);
    bytes command;
    command << 0x00 << 0xB0 << 0x00 << 0x00 << 0x04;
    addLittle(command, offset);
    addLittle(command, static_cast<u16>(n)) << 0x00;

    chunk = exactAnswer(command, n, 0x6282);
}

void CFSKaro::write_bit(const bytes& chunk, u16 offset) {
    const std::size_t n = chunk.size();
    checkInside(m_cursor.object(), offset, n, 0x6A84);
    // Chunks of at most 200 bytes keep the range's four bytes and the data within Lc.
    bytes command;
    command << 0x00 << 0xD0 << 0x00 << 0x00 << static_cast<u8>(n + 4);
    addLittle(command, offset);
    addLittle(command, static_cast<u16>(n)) << chunk;

    bytes answer(ANSWER_BUFFER, 0);
    send(command, answer);
    checkSW(answer);
}

}  // namespace libapdu

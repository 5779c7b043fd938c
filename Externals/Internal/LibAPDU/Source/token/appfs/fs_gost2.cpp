#include "appfs/fs_gost2.h"

#include <algorithm>
#include <set>

#include "answer_data.h"

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr u8 INS = 0x4C;
constexpr u16 MASTER_FILE = 0x3F00;
// The PIN reference that guards what the card does not leave free.
constexpr u8 USER_PIN = 0x02;

// One object on the card: FID, kind, a byte not read, access byte, size.
constexpr std::size_t RECORD = 7;
constexpr u8 KIND_FILE = 0x01;
constexpr u8 ACCESS_READ_FREE = 0x01;
constexpr u8 ACCESS_WRITE_FREE = 0x08;
// A full page: the card has more to tell.
constexpr std::size_t PAGE_RECORDS = 36;

// Files stay below these bounds: the size given at creation, and the end of any transfer.
constexpr u16 SIZE_LIMIT = 0x7FEB;
constexpr std::size_t OFFSET_LIMIT = 0x7FEE;

constexpr u16 DIRECTORY_ACCESS = 0x0DB7;

bytes header(u8 p1, u8 p2) {
    bytes command;
    command << CLA << INS << p1 << p2;
    return command;
}

// The access word of a new file: bit 0 of its low byte leaves reading free, bit 3 writing.
u16 fileAccess(const CFileInfo& info) {
    u16 word = 0x0DB6;
    if (info.readAccess == 0) word |= ACCESS_READ_FREE;
    if (info.writeAccess == 0) word |= ACCESS_WRITE_FREE;
    return word;
}

CFileInfo fromRecord(const u8* record) {
    CFileInfo info;
    info.size = static_cast<u16>((record[5] << 8) | record[6]);
    if (record[2] == KIND_FILE) {
        info.type = 1;
        info.readAccess = (record[4] & ACCESS_READ_FREE) ? 0 : USER_PIN;
        info.writeAccess = (record[4] & ACCESS_WRITE_FREE) ? 0 : USER_PIN;
    } else {
        info.type = 2;
        info.readAccess = 0;
        info.writeAccess = USER_PIN;
    }
    return info;
}

}  // namespace

CFSGost2::CFSGost2(IApplet* applet)
    : CFSCommon(applet), m_cursor(applet, [this](const path& p) { select(p); }) {}

void CFSGost2::select(path p) {
    if (!p.empty() && p.front() == MASTER_FILE) p.erase(p.begin());
    bytes command;
    if (p.empty()) {
        command = header(0x80, 0x01);
    } else {
        // Two bytes per FID behind a one-byte Lc.
        if (p.size() > 0xFF / 2) Raise(0x6B00);
        command = header(0x80, 0x02);
        command << static_cast<u8>(2 * p.size());
        for (u16 fid : p) add_w(command, fid);
    }
    command << u8{0x00};
    p.insert(p.begin(), MASTER_FILE);
    m_cursor.moving([&] {
        bytes answer;
        send(command, answer);
        checkSW(answer);
        // An answer that is no single record selects all the same, with nothing known of it.
        const bytes data = answerData(answer);
        m_cursor.stand(p, data.size() == RECORD ? fromRecord(data.data()) : CFileInfo());
    });
}

void CFSGost2::create(u16 fid, CFileInfo info) {
    if (info.size >= SIZE_LIMIT) Raise(0x6400);
    if (info.type != 1 && info.type != 2) Raise(0xFACE);
    m_cursor.require();
    bytes answer;
    if (info.type == 2) {
        bytes command = header(0x40, 0x00);
        command << u8{0x04};
        add_w(command, fid);
        add_w(command, DIRECTORY_ACCESS);
        send(command, answer);
        checkSW(answer);
        return;
    }
    // A file is made in three steps: begin, its size, then its name and access word.
    bytes begin = header(0x10, 0x00);
    begin << u8{0x02};
    add_w(begin, 0x0000);
    bytes size = header(0x10, 0x00);
    size << u8{0x02};
    add_w(size, info.size);
    bytes name = header(0x30, 0x01);
    name << u8{0x04};
    add_w(name, fid);
    add_w(name, fileAccess(info));
    for (const bytes* command : {&begin, &size, &name}) {
        send(*command, answer);
        checkSW(answer);
    }
}

void CFSGost2::remove() {
    // The master file is never deleted. The select stands the card on the object anew.
    const path selected = m_cursor.selectedPath();
    if (selected.size() <= 1) Raise(0x6900);
    select(selected);
    m_cursor.moving([&] {
        bytes answer;
        send(header(0x50, 0x00), answer);
        u16 sw = extractSW(answer);
        // The card's words for a directory that is not empty, or an object that may not go.
        if (sw == 0x6712 || sw == 0x6713) sw = 0x6900;
        raiseSW(sw);
    });
    m_cursor.lose();
}

CFileInfo CFSGost2::info() { return m_cursor.selectedObject(); }

void CFSGost2::forgetCard() { m_cursor.lose(); }

std::size_t CFSGost2::listPage(const bytes& command, u8 kind, std::vector<u16>& fids,
                               u16& last) {
    bytes answer;
    send(command, answer);
    checkSW(answer);
    const bytes data = answerData(answer);
    if (data.size() % RECORD != 0) Raise(0x6281);
    for (std::size_t at = 0; at < data.size(); at += RECORD) {
        last = static_cast<u16>((data[at] << 8) | data[at + 1]);
        if (data[at + 2] == kind) fids.push_back(last);
    }
    return data.size() / RECORD;
}

std::vector<u16> CFSGost2::list(u8 kind) {
    if (m_cursor.object().type != 2) Raise(0x6283);
    if (kind != 1 && kind != 2) Raise(0xFACE);
    std::vector<u16> fids;
    u16 last = 0;
    bytes first = header(0x70, 0x01);
    first << u8{0x00};
    std::size_t records = listPage(first, kind, fids, last);
    // Each next page starts after the last FID of the page before. A page that ends on a
    // FID the card was already asked to continue from means the card is going round: the
    // list ends without it.
    std::set<u16> asked;
    while (records >= PAGE_RECORDS) {
        asked.insert(last);
        bytes next = header(0x70, 0x00);
        next << u8{0x02};
        add_w(next, last);
        next << u8{0x00};
        std::vector<u16> page;
        records = listPage(next, kind, page, last);
        if (asked.count(last) != 0) break;
        fids.insert(fids.end(), page.begin(), page.end());
    }
    return fids;
}

void CFSGost2::checkRange(u16 offset, std::size_t length, u16 code) {
    checkInside(m_cursor.object(), offset, length, code);
    if (std::size_t{offset} + length > OFFSET_LIMIT) Raise(code);
}

void CFSGost2::read_bit(bytes& chunk, u16 offset) {
    checkRange(offset, chunk.size(), 0x6282);
    bytes command = header(0x60, 0x00);
    command << u8{0x04};
    add_w(command, offset);
    command << u8{0x00} << static_cast<u8>(chunk.size());
    chunk = exactAnswer(command, chunk.size(), 0x6282);
}

void CFSGost2::write_bit(const bytes& chunk, u16 offset) {
    checkRange(offset, chunk.size(), 0x6A84);
    bytes command = header(0x20, 0x02);
    command << static_cast<u8>(chunk.size() + 4);
    add_w(command, offset);
    command << u8{0x00} << static_cast<u8>(chunk.size()) << chunk;
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

}  // namespace libapdu

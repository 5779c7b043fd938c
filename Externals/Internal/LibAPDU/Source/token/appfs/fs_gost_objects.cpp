// The Gost applet's object and attribute commands and the layout of the attribute values
// that the file system keeps in them.
#include "answer_data.h"
#include "appfs/fs_gost.h"

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr u8 INS_OBJECT = 0x12;
constexpr u8 INS_ATTRIBUTE = 0x13;
// The only kind of object the file system makes and lists.
constexpr u8 KIND_FILE = 0x04;

// FID, tag and value length travel with every SET ATTRIBUTE value.
constexpr std::size_t SET_OVERHEAD = 8;
// GET ATTRIBUTE puts a header of this many bytes before the value.
constexpr std::size_t GET_HEADER = 8;

bytes header(u8 ins, u8 p1) {
    bytes command;
    command << CLA << ins << p1 << u8{0x00};
    return command;
}

// The commands that name one object: its FID behind Lc 02, then Le 00.
bytes objectCommand(u8 ins, u8 p1, u16 fid) {
    bytes command = header(ins, p1);
    command << u8{0x02};
    IAPDUDefinitions::add_w(command, fid);
    command << u8{0x00};
    return command;
}

// Tags travel low byte first in the commands.
bytes& addTag(bytes& out, u32 tag) {
    for (int shift = 0; shift < 32; shift += 8) out << static_cast<u8>(tag >> shift);
    return out;
}

u32 bigEndian32(const u8* p) {
    return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]};
}

u16 bigEndian16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

}  // namespace

std::vector<u16> CFSGost::listFile() {
    bytes command = header(INS_OBJECT, 0x10);
    command << u8{0x01} << u8{0x01};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    const bytes data = answerData(answer);
    // A byte not read, the record count, then three bytes per record.
    if (data.size() < 3) Raise(0x6281);
    const std::size_t count = bigEndian16(&data[1]);
    if (data.size() - 3 != 3 * count) Raise(0x6281);
    std::vector<u16> fids;
    for (std::size_t at = 3; at < data.size(); at += 3)
        if (data[at + 2] == KIND_FILE) fids.push_back(bigEndian16(&data[at]));
    return fids;
}

u16 CFSGost::newFile() {
    bytes command = header(INS_OBJECT, 0x20);
    command << u8{0x01} << KIND_FILE << u8{0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    const bytes data = answerData(answer);
    if (data.size() < 2) Raise(0x6281);
    return bigEndian16(&data[0]);
}

void CFSGost::removeFile(u16 fid) {
    bytes answer;
    send(objectCommand(INS_OBJECT, 0x30, fid), answer);
    checkSW(answer);
}

std::vector<CFSGost::CAtribute> CFSGost::listAtr(u16 fid) {
    bytes answer;
    send(objectCommand(INS_ATTRIBUTE, 0x40, fid), answer);
    checkSW(answer);
    const bytes data = answerData(answer);
    // Records of a four-byte tag and a two-byte length, high bytes first, then the value.
    std::vector<CAtribute> attributes;
    std::size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < 6) Raise(0x6281);
        const u32 tag = bigEndian32(&data[at]);
        const std::size_t length = bigEndian16(&data[at + 4]);
        at += 6;
        if (data.size() - at < length) Raise(0x6281);
        attributes.emplace_back(tag, bytes(data.begin() + at, data.begin() + at + length));
        at += length;
    }
    return attributes;
}

bytes CFSGost::getAtr(u16 fid, u32 tag) {
    bytes command = header(INS_ATTRIBUTE, 0x20);
    command << u8{0x06};
    add_w(command, fid);
    addTag(command, tag) << u8{0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
    const bytes data = answerData(answer);
    if (data.size() < GET_HEADER) Raise(0x6281);
    return bytes(data.begin() + GET_HEADER, data.end());
}

void CFSGost::setAtr(u16 fid, u32 tag, bytes value) {
    // The applet keeps no empty attribute.
    if (value.empty()) value.push_back(0x00);
    // Lc counts the value and its overhead and must fit two bytes.
    if (value.size() > 0xFFFF - SET_OVERHEAD) Raise(0x6B00);
    const std::size_t lc = value.size() + SET_OVERHEAD;
    bytes command = header(INS_ATTRIBUTE, 0x30);
    command.reserve(7 + lc + 1);
    // One length byte while it fits, else 00 and two bytes; the closing 00 stays one byte
    // in both forms.
    if (lc <= 0xFF) {
        command << static_cast<u8>(lc);
    } else {
        command << u8{0x00};
        add_w(command, static_cast<u16>(lc));
    }
    add_w(command, fid);
    addTag(command, tag);
    add_w(command, static_cast<u16>(value.size()));
    command << value << u8{0x00};
    bytes answer;
    send(command, answer);
    checkSW(answer);
}

bytes CFSGost::pathValue(const path& p) {
    bytes value;
    value.reserve(2 * p.size());
    for (u16 fid : p) value << static_cast<u8>(fid & 0xFF) << static_cast<u8>(fid >> 8);
    return value;
}

path CFSGost::valuePath(const bytes& value) {
    // An odd last byte is no identifier.
    path p;
    for (std::size_t at = 0; at + 1 < value.size(); at += 2)
        p.push_back(static_cast<u16>(value[at] | (value[at + 1] << 8)));
    return p;
}

bytes CFSGost::linkValue(u16 fid) {
    bytes value;
    value << static_cast<u8>(fid & 0xFF) << static_cast<u8>(fid >> 8);
    return value;
}

u16 CFSGost::valueLink(const bytes& value) {
    // A link of one byte is that byte alone; nothing is read past the value.
    u16 fid = 0;
    if (!value.empty()) fid = value[0];
    if (value.size() > 1) fid = static_cast<u16>(fid | (value[1] << 8));
    return fid;
}

}  // namespace libapdu

// Byte helpers shared by every command builder and the command splitter.
#include "libapdu.internal.h"

namespace libapdu {

bytes& operator<<(bytes& out, u8 b) {
    out.push_back(b);
    return out;
}

bytes& operator<<(bytes& out, const bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

void IAPDUDefinitions::add_1(bytes& out, const bytes& data) {
    // A field over 255 bytes raises 0x6281 rather than truncate its length byte.
    if (data.size() > 0xFF) Raise(0x6281);
    out << static_cast<u8>(data.size()) << data;
}

void IAPDUDefinitions::add_12(bytes& out, const bytes& data, u8 marker) {
    // Short form below 0xFF; from 0xFF up the marker and two length bytes follow, so 300 bytes
    // become marker, 01 2C, then the data.
    if (data.size() < 0xFF) {
        add_1(out, data);
        return;
    }
    // The long form carries two length bytes; a longer field must not wrap around.
    if (data.size() > 0xFFFF) Raise(0x6281);
    out << marker;
    add_w(out, static_cast<u16>(data.size()));
    out << data;
}

void IAPDUDefinitions::add_w(bytes& out, u16 w) {
    // Most significant byte first.
    out << static_cast<u8>(w >> 8) << static_cast<u8>(w & 0xFF);
}

void IAPDUDefinitions::add_tag1(bytes& out, u8 tag, const bytes& data) {
    out << tag;
    add_1(out, data);
}

void IAPDUDefinitions::add_tag12(bytes& out, u8 tag, const bytes& data, u8 marker) {
    out << tag;
    add_12(out, data, marker);
}

void IAPDUDefinitions::add_tagw(bytes& out, u8 tag, u16 w) {
    // Tag, length 2, then the word.
    out << tag << static_cast<u8>(0x02);
    add_w(out, w);
}

// Splits a command into its four header bytes, its data and Le; malformed lengths raise 0x6B00.
void IAPDUDefinitions::parse_capdu(const bytes& capdu, bytes& header, bytes& data, u16& le) {
    const std::size_t n = capdu.size();
    if (n < 4) Raise(0x6B00);
    header.assign(capdu.begin(), capdu.begin() + 4);

    std::size_t width = 0;
    std::size_t field = 0;
    // A non-zero byte 4 is a one-byte length; a zero byte 4 with two more bytes is the three-byte
    // extended form.
    if (n >= 5 && capdu[4] != 0) {
        width = 1;
        field = capdu[4];
    } else if (n >= 7 && capdu[4] == 0) {
        width = 3;
        field = (static_cast<std::size_t>(capdu[5]) << 8) | capdu[6];
    }

    const std::size_t p = 4 + width;
    // This includes a four-byte command, which gets Le 0.
    if (p >= n) {
        // Nothing follows the length field, so it was Le.
        data.clear();
        le = static_cast<u16>(field);
        return;
    }
    if (p + field > n) Raise(0x6B00);
    data.assign(capdu.begin() + p, capdu.begin() + p + field);

    // Whatever follows the data is Le: three bytes (00 and two), two or one. 00 A4 04 00 02 3F 00
    // 01 gives data 3F 00 and Le 1.
    const std::size_t q = p + field;
    const std::size_t rest = n - q;
    if (rest > 3) Raise(0x6B00);
    switch (rest) {
        case 3:
            if (capdu[q] != 0) Raise(0x6B00);
            le = static_cast<u16>((capdu[q + 1] << 8) | capdu[q + 2]);
            break;
        case 2:
            le = static_cast<u16>((capdu[q] << 8) | capdu[q + 1]);
            break;
        case 1:
            le = capdu[q];
            break;
        default:
            le = 0;
    }
}

}  // namespace libapdu

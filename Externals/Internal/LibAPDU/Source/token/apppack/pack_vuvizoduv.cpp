#include "apppack/pack_vuvizoduv.h"

#include <algorithm>

#include "apppack/pack_blocks.h"
#include "apppack/pack_secrets.h"
#include "crypto_sm.h"
#include "tlv.h"
#include "vlong.h"

namespace libapdu {

namespace {

const u8 TAG_G = 0x80;
const u8 TAG_P = 0x81;
const u8 TAG_Y = 0x82;
const u8 TAG_DATA = 0x87;
const u8 TAG_MAC = 0x8E;
// Object 87 always takes the two-byte length form 81 L.
const u8 ONE_LENGTH_BYTE_FOLLOWS = 0x81;
const u8 PADDED_BY_METHOD_2 = 0x01;
const u8 CHAINING = 0x10;
const u8 SECURE_MESSAGING = 0x0C;
const std::size_t PIECE = 224;
// The counter is one byte and a piece that has a successor takes two values.
const std::size_t MAX_PIECES = 128;
const std::size_t EXPONENT_BYTES = 20;
// gx travels behind a one-byte Lc, and in whole 32-bit words: p of at most 252 bytes.
const unsigned MAX_GROUP_BYTES = 252;
const std::size_t MAX_SHORT_LC = 0xFF;
const std::size_t R_BYTES = 32;
// The keys take K[0, 16) and K[24, 40).
const std::size_t MIN_SHARED_SECRET = 40;
const std::size_t SESSION_KEY_BYTES = 16;
const std::size_t MAC_KEY_OFFSET = 24;
const std::size_t BLOCK = 8;
// Bounds of the GET RESPONSE loop, which the card drives.
const std::size_t MAX_ANSWER = 64 * 1024;
const std::size_t MAX_CONTINUATIONS = 256;
const std::size_t ANSWER_BUFFER = 258;

const bytes FIRST_AGREEMENT = {0x80, 0x48, 0x00, 0x80, 0x00};
const bytes CLOSING = {0x80, 0x86, 0xFF, 0xFF};

bytes secondAgreement(const bytes& gx) {
    bytes command;
    command << 0x80 << 0x86 << 0x00 << 0x00;
    IAPDUDefinitions::add_1(command, gx);
    command << 0x00;
    return command;
}

bytes toBytes(const vlong& n) {
    bytes out(n.size());
    n.to_hex(out.data(), static_cast<unsigned>(out.size()));
    return out;
}

vlong fromBytes(const bytes& b) { return vlong(b.data(), static_cast<unsigned>(b.size())); }

bool moreToFetch(u16 sw) { return (sw >> 8) == 0x61 || (sw >> 8) == 0x6D; }

}  // namespace

CPackVuvizoduv::CPackVuvizoduv(IApplet* applet) : CPackCommon(applet) {}

void CPackVuvizoduv::agree(SessionKeys& keys) {
    bytes x(EXPONENT_BYTES);
    bytes shared;
    bytes r;
    // The card's answer carries R.
    bytes second(ANSWER_BUFFER, 0);
    CWipeGuard secrets(x, shared, r, second);
    crypto_random(x.data(), x.size());

    bytes first;
    chain(FIRST_AGREEMENT, first);
    checkSW(first);

    bytes g;
    bytes p;
    bytes y;
    try {
        const CBERTLV root(first.data(), first.size() - 2);
        g = root.getChild(TAG_G).asBytes();
        p = root.getChild(TAG_P).asBytes();
        y = root.getChild(TAG_Y).asBytes();
    } catch (...) {
        Raise(0x6281);
    }

    bytes gx;
    bool usable = false;
    // The group is the card's word alone: a modulus that is even, tiny or too long, or a
    // generator or public value at the edges of the group, would leak the exponent or the
    // keys, so none of them is used before it is checked.
    try {
        const vlong one(1);
        const vlong P = fromBytes(p);
        const vlong G = fromBytes(g);
        const vlong Y = fromBytes(y);
        if (g.size() <= p.size() && !P.is_even() && one < P && P.size() <= MAX_GROUP_BYTES &&
            one < G && G < P && one < Y && Y < P - one) {
            const vlong X = fromBytes(x);
            gx = toBytes(modexp(G, X, P));
            shared = toBytes(modexp(Y, X, P));
            usable = !gx.empty() && gx.size() <= MAX_SHORT_LC &&
                     shared.size() >= MIN_SHARED_SECRET;
        }
    } catch (...) {
        usable = false;
    }
    if (!usable) Raise(0x6281);

    send(secondAgreement(gx), second);
    checkSW(second);
    if (second.size() < R_BYTES + 2) Raise(0x6281);
    r.assign(second.begin(), second.begin() + R_BYTES);

    keys.encryption.assign(SESSION_KEY_BYTES, 0);
    keys.mac.assign(SESSION_KEY_BYTES, 0);
    for (std::size_t i = 0; i < SESSION_KEY_BYTES; ++i) {
        keys.encryption[i] = static_cast<u8>(r[i] ^ shared[i]);
        keys.mac[i] = static_cast<u8>(r[SESSION_KEY_BYTES + i] ^ shared[MAC_KEY_OFFSET + i]);
    }
}

void CPackVuvizoduv::sm(const bytes& command, bytes& answer) {
    bytes header;
    bytes data;
    bytes piece;
    SessionKeys keys;
    CWipeGuard secrets(data, piece, keys.encryption, keys.mac);
    u16 le = 0;
    // The command is read before the card is asked for anything, so that one the counter
    // cannot carry costs no key agreement.
    parse_capdu(command, header, data, le);
    if (data.size() > MAX_PIECES * PIECE) Raise(0x6B00);

    agree(keys);
    header[0] |= SECURE_MESSAGING;
    answer.clear();

    u16 sw = 0;
    if (data.empty()) {
        // Nothing to protect: the command goes out as the caller gave it.
        sw = exchange(command, answer);
    } else {
        u8 counter = 0;
        for (std::size_t offset = 0; offset < data.size(); offset += PIECE) {
            const std::size_t take = std::min(PIECE, data.size() - offset);
            const bool last = offset + take == data.size();
            const u8 cla = static_cast<u8>(header[0] | (last ? 0 : CHAINING));
            piece.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                         data.begin() + static_cast<std::ptrdiff_t>(offset + take));
            bytes cryptogram;
            crypto_sm_enc_rozira(keys.encryption, piece, cryptogram, bytes());
            wipe(piece);

            bytes value;
            value << PADDED_BY_METHOD_2 << cryptogram;
            bytes object87;
            object87 << TAG_DATA << ONE_LENGTH_BYTE_FOLLOWS;
            add_1(object87, value);

            ++counter;
            bytes macInput(BLOCK - 1, 0x00);
            // The header padded by ISO/IEC 9797-1 method 2.
            macInput << counter << cla << header[1] << header[2] << header[3] << 0x80;
            padToBlock(macInput);
            macInput << object87;
            bytes mac;
            crypto_sm_mac_rozira(keys.mac, macInput, mac);

            bytes body = object87;
            add_tag1(body, TAG_MAC, mac);
            bytes protectedPiece;
            protectedPiece << cla << header[1] << header[2] << header[3];
            add_1(protectedPiece, body);
            // The card's answer to a piece with a successor takes a counter value too.
            if (!last) ++counter;
            sw = exchange(protectedPiece, answer);
        }
    }
    answer << static_cast<u8>(sw >> 8) << static_cast<u8>(sw & 0xFF);

    bytes closed(ANSWER_BUFFER, 0);
    send(CLOSING, closed);
    checkSW(closed);
}

void CPackVuvizoduv::chain(const bytes& command, bytes& answer) {
    bytes header;
    bytes data;
    u16 le = 0;
    parse_capdu(command, header, data, le);
    answer.clear();

    u16 sw = 0;
    if (data.empty()) {
        sw = exchange(command, answer);
    } else {
        for (std::size_t offset = 0; offset < data.size(); offset += PIECE) {
            const std::size_t take = std::min(PIECE, data.size() - offset);
            const bytes part(data.begin() + static_cast<std::ptrdiff_t>(offset),
                             data.begin() + static_cast<std::ptrdiff_t>(offset + take));
            bytes piece;
            if (offset + take < data.size()) {
                piece << static_cast<u8>(header[0] | CHAINING) << header[1] << header[2]
                      << header[3];
                add_1(piece, part);
            } else {
                piece = header;
                add_1(piece, part);
                piece << 0x00;
            }
            sw = exchange(piece, answer);
        }
    }
    answer << static_cast<u8>(sw >> 8) << static_cast<u8>(sw & 0xFF);
}

u16 CPackVuvizoduv::exchange(const bytes& piece, bytes& answer) {
    // A fresh zero-filled buffer per exchange: a transport that writes nothing leaves no
    // earlier status behind to be read as this one's.
    bytes response(ANSWER_BUFFER, 0);
    bytes next;
    // The answers may carry a deciphered block: only `answer` keeps it.
    CWipeGuard pieces(response, next);
    send(piece, response);
    u16 sw = collect(response, answer);
    std::size_t continuations = 0;
    while (moreToFetch(sw)) {
        if (++continuations > MAX_CONTINUATIONS) Raise(0x6281);
        bytes getResponse;
        getResponse << 0x00 << 0xC0 << 0x00 << 0x00 << static_cast<u8>(sw & 0xFF);
        wipe(next);
        next.assign(ANSWER_BUFFER, 0);
        send(getResponse, next);
        sw = collect(next, answer);
    }
    raiseSW(sw);
    return sw;
}

u16 CPackVuvizoduv::collect(const bytes& response, bytes& answer) {
    // Without a status word the exchange went unanswered, which the status-word facet
    // judges like an all-zero status.
    if (response.size() < 2) {
        checkSW(response);
        Raise(0x6281);
    }
    const std::size_t data = response.size() - 2;
    if (answer.size() + data > MAX_ANSWER) Raise(0x6281);
    answer.insert(answer.end(), response.begin(), response.begin() + static_cast<std::ptrdiff_t>(data));
    return extractSW(response);
}

}  // namespace libapdu

/*
 * Implements the card side of a secure-messaging channel. A command whose CLA has both bits 0C set
 * carries a data object 87, an Le object 97 and a retail MAC object 8E. The channel checks the MAC
 * with slot 1, decrypts with slot 3, rebuilds the plain command for `inner` and wraps a successful
 * answer the same way. Nothing changes between commands beyond the last plain command and the
 * count: each MAC covers only the header block and the objects.
 */
#include "cards/sm_velt_card.h"

#include "cards/sm_card_crypto.h"
#include "cards/sm_card_plain.h"
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

const u8 TAG_DATA = 0x87;
const u8 TAG_LE = 0x97;
const u8 TAG_MAC = 0x8E;
// Padding-content indicator: ISO/IEC 9797-1 padding method 2.
const u8 PADDED_BY_METHOD_2 = 0x01;
// Indexes into `m_keys`: slot 1 both makes and checks MACs, slot 3 both decrypts commands and
// encrypts answers.
const std::size_t MAC_SLOT = 1;
const std::size_t CIPHER_SLOT = 3;

// These keys are fixed and built once into a static table, so the tests and the card agree on
// them.
std::vector<bytes> makeTestKeys() {
    std::vector<bytes> keys;
    for (u8 slot = 0; slot < 5; ++slot) {
        bytes key(24);
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<u8>(0xA1 + 0x0F * slot + 5 * i);
        keys.push_back(key);
    }
    return keys;
}

// The object exactly as it stands in the data: tag, one length byte, value.
bytes rawObject(const bytes& data, const SimpleTlv& e) {
    // The span is rebuilt as two header bytes plus the value, which holds only for the one-byte
    // length form; `unwrap` rejects any longer object 87 for that reason.
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(e.offset);
    return bytes(first, first + static_cast<std::ptrdiff_t>(2 + e.value.size()));
}

// Takes CLA INS P1 P2 and fills with zeros to one block, for example 0C B0 00 00 00 00 00 00.
bytes headerBlock(const bytes& header) {
    bytes block(header.begin(), header.begin() + 4);
    block.resize(8, 0x00);
    return block;
}

struct Scrub {
    std::vector<bytes*> items;
    ~Scrub() {
        for (bytes* b : items) cleanse(*b);
    }
};

}  // namespace

const std::vector<bytes>& veltTestSessionKeys() {
    static const std::vector<bytes> keys = makeTestKeys();
    return keys;
}

VeltSecureChannel::VeltSecureChannel() : m_keys(veltTestSessionKeys()) {}

VeltSecureChannel::~VeltSecureChannel() {
    for (bytes& key : m_keys) cleanse(key);
}

void VeltSecureChannel::setSessionKeys(std::vector<bytes> keys) {
    for (bytes& key : m_keys) cleanse(key);
    m_keys = std::move(keys);
}

Response VeltSecureChannel::process(const Command& command, const Inner& inner) {
    if ((command.cla & 0x0C) == 0x0C) return unwrap(command, inner);
    return inner(command);
}

Response VeltSecureChannel::unwrap(const Command& command, const Inner& inner) {
    // The keys are checked before any parsing, so an empty key table answers 69 82 whatever the
    // body holds.
    if (m_keys.size() <= CIPHER_SLOT || m_keys[MAC_SLOT].size() != 24 ||
        m_keys[CIPHER_SLOT].size() != 24)
        return status(0x6982);
    std::vector<SimpleTlv> objects;
    // The card takes the objects in their fixed order and one-byte length form only.
    if (!parseSimpleTlv(command.data, objects) || objects.size() != 3 ||
        objects[0].tag != TAG_DATA || objects[1].tag != TAG_LE || objects[2].tag != TAG_MAC ||
        objects[0].value.size() >= 0xFF || objects[1].value.size() != 1 ||
        objects[2].value.size() != 8)
        return status(0x6988);
    const bytes& data = objects[0].value;
    // The first byte of object 87's value names the padding; the cryptogram follows it.
    if (data.empty() || data[0] != PADDED_BY_METHOD_2) return status(0x6988);

    // The MAC input is the header block, then object 87 and object 97, each zero-padded on its
    // own. A 17-byte value gives a 19-byte object padded to 24 bytes.
    bytes macInput = headerBlock(command.raw);
    const bytes object87 = padZeros(rawObject(command.data, objects[0]));
    const bytes object97 = padZeros(rawObject(command.data, objects[1]));
    macInput.insert(macInput.end(), object87.begin(), object87.end());
    macInput.insert(macInput.end(), object97.begin(), object97.end());
    if (!sameMac(retailMac(m_keys[MAC_SLOT], macInput), objects[2].value)) return status(0x6988);

    const bytes cryptogram(data.begin() + 1, data.end());
    if (cryptogram.empty() || cryptogram.size() % 8 != 0) return status(0x6988);
    // The cryptogram is decrypted under a zero IV, the same IV that `wrap` uses for answers.
    bytes padded = tdesCbcDecrypt(m_keys[CIPHER_SLOT], {}, cryptogram);
    bytes plainData;
    // The scrub wipes the padded and plain buffers on every return from here on, including the 69
    // 88 for bad padding.
    Scrub scrub{{&padded, &plainData}};
    if (!unpadMethod2(padded, plainData)) return status(0x6988);

    // The 0C bits are cleared from CLA. Le comes from the single byte of object 97 with `hasLe`
    // set, so 00 reaches the applet as `le` 0.
    m_lastPlain = plainCommand(static_cast<u8>(command.cla & ~0x0C), command.ins, command.p1,
                               command.p2, plainData, objects[1].value[0], true);
    ++m_protectedCount;
    // The raw protected command is passed along so that the answer MAC uses the same header block.
    return wrap(inner(m_lastPlain), command.raw);
}

Response VeltSecureChannel::wrap(const Response& plain, const bytes& header) {
    // Without data there is nothing to protect: the status word travels alone.
    if (!isSuccess(plain.sw) || plain.data.empty()) return status(plain.sw);
    bytes value{PADDED_BY_METHOD_2};
    const bytes cryptogram = tdesCbcEncrypt(m_keys[CIPHER_SLOT], {}, padMethod2(plain.data));
    value.insert(value.end(), cryptogram.begin(), cryptogram.end());

    Response out;
    appendSimpleTlv(out.data, TAG_DATA, value);
    // The answer MAC covers the command header and the data object as it is sent.
    bytes macInput = headerBlock(header);
    macInput.insert(macInput.end(), out.data.begin(), out.data.end());
    // The answer's MAC input is padded with zeros rather than method 2, as on the command side.
    const bytes mac = retailMac(m_keys[MAC_SLOT], padZeros(macInput));
    appendSimpleTlv(out.data, TAG_MAC, mac);
    out.sw = plain.sw;
    return out;
}

}  // namespace simcards

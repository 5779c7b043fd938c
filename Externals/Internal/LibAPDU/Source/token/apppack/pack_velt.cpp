#include "apppack/pack_velt.h"

#include "apppack/pack_blocks.h"
#include "apppack/pack_secrets.h"
#include "crypto_sm.h"
#include "tlv.h"

namespace libapdu {

namespace {

const u8 TAG_DATA = 0x87;
const u8 TAG_LE = 0x97;
const u8 TAG_MAC = 0x8E;
// Padding-content indicator: ISO/IEC 9797-1 padding method 2.
const u8 PADDED_BY_METHOD_2 = 0x01;
// The card is always asked for as much as one short answer holds.
const u8 ANY_LENGTH = 0xFF;
const std::size_t CIPHER_SLOT = 3;
const std::size_t MAC_SLOT = 1;
// From 232 data bytes on the cryptogram reaches 240 bytes and Lc (its length plus 16) no
// longer fits one byte.
const std::size_t DATA_LIMIT = 232;
// The answer MAC input gives object 87's length one byte.
const std::size_t ANSWER_OBJECT_LIMIT = 0x100;
const std::size_t ANSWER_BUFFER = 257;

}  // namespace

CPackVelt::CPackVelt(IApplet* applet) : CPackCommon(applet) {}

void CPackVelt::chain(const bytes&, bytes&) { Raise(0xFACE); }

void CPackVelt::sm(const bytes& command, bytes& answer) {
    bytes header;
    bytes data;
    bytes key;
    CWipeGuard secrets(data, key);
    u16 le = 0;
    parse_capdu(command, header, data, le);
    if (data.size() >= DATA_LIMIT) Raise(0x6281);
    header[0] |= 0x0C;

    key = keyGet(CIPHER_SLOT);
    bytes cryptogram;
    crypto_sm_enc(key, data, cryptogram, bytes());
    wipe(key);

    bytes value;
    value << PADDED_BY_METHOD_2 << cryptogram;
    bytes object87;
    add_tag1(object87, TAG_DATA, value);
    bytes object97;
    add_tag1(object97, TAG_LE, bytes{ANY_LENGTH});

    bytes macInput = header;
    padToBlock(macInput);
    macInput << object87;
    padToBlock(macInput);
    macInput << object97;
    padToBlock(macInput);
    key = keyGet(MAC_SLOT);
    bytes mac;
    crypto_sm_mac_velt(key, macInput, mac);
    wipe(key);

    bytes body;
    body << object87 << object97;
    add_tag1(body, TAG_MAC, mac);
    bytes protectedCommand = header;
    add_1(protectedCommand, body);
    protectedCommand << ANY_LENGTH;

    bytes response(ANSWER_BUFFER, 0);
    send(protectedCommand, response);
    unwrap(header, response, answer);
}

void CPackVelt::unwrap(const bytes& header, const bytes& response, bytes& answer) {
    // Not even a status word: nothing the caller could judge.
    if (response.size() < 2) Raise(0x6281);
    const u16 sw = extractSW(response);
    const u8 sw1 = static_cast<u8>(sw >> 8);
    const u8 sw2 = static_cast<u8>(sw & 0xFF);
    if (response.size() == 2) {
        answer.clear();
        answer << sw1 << sw2;
        return;
    }

    bytes key;
    bytes plain;
    CWipeGuard secrets(key, plain);
    bool unwrapped = false;
    // Whatever goes wrong here, a missing or malformed object, a MAC that does not match,
    // an empty slot or a cryptogram that does not decipher, the answer is unusable: 0x6281.
    try {
        const CTLV root(response.data(), response.size() - 2);
        const bytes data = root.getChild(TAG_DATA).asBytes();
        const bytes received = root.getChild(TAG_MAC).asBytes();
        if (!data.empty() && data.size() < ANSWER_OBJECT_LIMIT) {
            bytes macInput(header.begin(), header.begin() + 4);
            padToBlock(macInput);
            add_tag1(macInput, TAG_DATA, data);
            key = keyGet(MAC_SLOT);
            bytes expected;
            crypto_sm_mac_velt(key, macInput, expected);
            wipe(key);
            if (sameMac(expected, received)) {
                // The padding-content indicator is not examined.
                const bytes cryptogram(data.begin() + 1, data.end());
                key = keyGet(CIPHER_SLOT);
                unwrapped = crypto_sm_dec(key, cryptogram, plain, bytes());
            }
        }
    } catch (...) {
        unwrapped = false;
    }
    if (!unwrapped) Raise(0x6281);

    answer.clear();
    answer.reserve(plain.size() + 2);
    answer << plain << sw1 << sw2;
}

}  // namespace libapdu

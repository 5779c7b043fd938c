// Card answers to protected commands, from a card that says whatever it likes: the packing
// facets of the Java, Minsa, Velt and Vuvizoduv families must end every answer in a result
// or a card error, never in a crash or an endless loop. The input sends one command through
// the facet, protected or chained (the Gost facet refuses both), or makes the bridge's PIN
// change, which on a FIPS token of the Java and Minsa families sets the new keys in protected
// commands under sessions that change on the way. The command has any length of data, behind
// a one-byte Lc or an extended one, any Le, and the header 80 2A 00 00 or the input's.
//
// The card knows the session keys the host holds in its slots at the moment, so besides raw
// answers it can wrap fuzzed content the way the family's card does, under a valid MAC: the
// decryption, the unpadding and the answer parsing that only run once the MAC has been
// checked then work on hostile plain text. For the Vuvizoduv family, whose answers carry no
// MAC, the card can offer a well-formed group instead, so the pieces and GET RESPONSE
// collection behind the key agreement run on hostile answers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "applet_gost.h"
#include "applet_java.h"
#include "applet_minsa.h"
#include "applet_velt.h"
#include "applet_vuvizoduv.h"
#include "apppack/pack_secrets.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"
#include "cards/sm_dh_groups.h"
#include "hostile/hostile.h"
#include "libapdu.internal.h"

using namespace libapdu;

namespace {

enum Family { JAVA, MINSA, VELT, VUVIZODUV, GOST, FAMILIES };
enum Operation { PROTECTED_COMMAND, CHAINED_COMMAND, PIN_CHANGE, OPERATIONS };

const u8 TAG_CRYPTOGRAM = 0x32;
const u8 TAG_IV = 0x22;
const u8 TAG_NONCE = 0x33;
const u8 TAG_MAC_JAVA = 0x0D;
const u8 TAG_DATA = 0x87;
const u8 TAG_MAC = 0x8E;
const std::size_t BLOCK = 8;
const std::size_t LONGEST_CONTENT = 600;
const std::size_t LONGEST_PIN = 40;
// The bits of the byte that shapes the command: the length field, the Le field (none, one
// byte, two, or 00 and two) and whether the header comes from the input.
const u8 EXTENDED_LENGTH = 0x01;
const u8 LE_FIELD = 0x06;
const u8 LE_ONE_BYTE = 0x02;
const u8 LE_TWO_BYTES = 0x04;
const u8 LE_EXTENDED = 0x06;
const u8 HEADER_FROM_INPUT = 0x08;
const std::size_t LONGEST_EXTENDED = 0xFFFF;

// The keys the host starts with in slots 0 to 4.
bytes startingKey(std::size_t slot) { return bytes(24, static_cast<u8>(0x10 + slot)); }

// The SIMPLE-TLV body of a command: after a one-byte Lc, or after 00 and a two-byte one.
bool commandBody(const bytes& command, bytes& body) {
    if (command.size() < 5) return false;
    const bool shortLc = command[4] != 0;
    if (!shortLc && command.size() < 7) return false;
    const std::size_t start = shortLc ? 5 : 7;
    const std::size_t lc = shortLc ? command[4] : (std::size_t{command[5]} << 8) | command[6];
    if (start + lc > command.size()) return false;
    body.assign(command.begin() + static_cast<std::ptrdiff_t>(start),
                command.begin() + static_cast<std::ptrdiff_t>(start + lc));
    return true;
}

// Whole blocks of plain text, as a card enciphers them: the padding in it is the input's.
bytes blocksOf(bytes plain) {
    plain.resize(plain.size() / BLOCK * BLOCK);
    return plain;
}

// A BER-TLV object with a one-byte tag and a definite length of up to two bytes.
void appendBer(bytes& out, u8 tag, const bytes& value) {
    out.push_back(tag);
    if (value.size() >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<u8>(value.size() >> 8));
    } else if (value.size() >= 0x80) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<u8>(value.size() & 0xFF));
    out.insert(out.end(), value.begin(), value.end());
}

class WrappingCard : public ISender {
public:
    WrappingCard(hostile::Input& input, Family family)
        : m_input(input), m_family(family), m_raw(input, veltAtr()) {}

    void send(const bytes& command, bytes& answer) override {
        hostile::announceCommand(hostile::ExchangeObserver::WRAPPING, command, m_input);
        switch (m_input.byte() % 3) {
            case 1:
                if (wrapRaw(command, answer)) return;
                break;
            case 2:
                if (wrapPlain(command, answer)) return;
                break;
            default:
                break;
        }
        m_raw.send(command, answer);
    }
    // A first-generation Velt model, so that the Velt applet accepts the card.
    bytes atr() override { return veltAtr(); }

    // The facet whose slots hold the keys the card wraps its answers under.
    void useKeysOf(IAppPack* pack) { m_pack = pack; }

private:
    static bytes veltAtr() {
        const TTokenType& velt = TTokenType::TBrennicVelt16;
        return bytes(velt.atr, velt.atr + velt.atrLength);
    }

    // False while the slot is empty: the card then answers raw.
    bool keyInSlot(std::size_t slot, bytes& key) {
        try {
            key = m_pack->keyGet(slot);
        } catch (const IException&) {
            return false;
        }
        return true;
    }

    bytes statusWord() {
        const u8 sw1 = m_input.byte();
        return bytes{sw1, m_input.byte()};
    }

    // Content the input gives, wrapped as it stands.
    bool wrapRaw(const bytes& command, bytes& answer) {
        switch (m_family) {
            case JAVA:
            case MINSA:
                return wrapJava(command, m_input.chunk(LONGEST_CONTENT), answer);
            case VELT:
                return wrapVelt(command, m_input.chunk(0xFF), answer);
            case VUVIZODUV:
                return offerGroup(command, answer);
            default:
                return false;
        }
    }

    // Plain text the input gives, enciphered into a well-formed answer and wrapped.
    bool wrapPlain(const bytes& command, bytes& answer) {
        const bytes plain = blocksOf(m_input.chunk(LONGEST_CONTENT));
        switch (m_family) {
            case JAVA:
            case MINSA: {
                bytes iv = m_input.take(BLOCK);
                iv.resize(BLOCK);
                bytes key;
                CWipeGuard wiped(key);
                if (!keyInSlot(3, key)) return false;
                bytes rest;
                simcards::appendSimpleTlv(rest, TAG_CRYPTOGRAM,
                                          simcards::tdesCbcEncrypt(key, iv, plain));
                simcards::appendSimpleTlv(rest, TAG_IV, iv);
                return wrapJava(command, rest, answer);
            }
            case VELT: {
                bytes key;
                CWipeGuard wiped(key);
                if (!keyInSlot(3, key)) return false;
                bytes value{0x01};
                const bytes cryptogram = simcards::tdesCbcEncrypt(key, bytes(), plain);
                value.insert(value.end(), cryptogram.begin(), cryptogram.end());
                return wrapVelt(command, value, answer);
            }
            case VUVIZODUV:
                return offerGroup(command, answer);
            default:
                return false;
        }
    }

    // rest, 0D 08, the MAC over rest, the host nonce, SW1 SW2 and 0D 08, then SW1 SW2.
    bool wrapJava(const bytes& command, const bytes& rest, bytes& answer) {
        bytes body;
        std::vector<simcards::SimpleTlv> elements;
        if (!commandBody(command, body) || !simcards::parseSimpleTlv(body, elements)) return false;
        const simcards::SimpleTlv* nonce = simcards::findTlv(elements, TAG_NONCE);
        bytes key;
        CWipeGuard wiped(key);
        if (nonce == nullptr || !keyInSlot(4, key)) return false;
        const bytes sw = statusWord();
        bytes macInput = rest;
        macInput.insert(macInput.end(), nonce->value.begin(), nonce->value.end());
        macInput.insert(macInput.end(), sw.begin(), sw.end());
        macInput.push_back(TAG_MAC_JAVA);
        macInput.push_back(BLOCK);
        const bytes mac = simcards::tdesCbcMac(key, macInput);
        answer = rest;
        answer.push_back(TAG_MAC_JAVA);
        answer.push_back(BLOCK);
        answer.insert(answer.end(), mac.begin(), mac.end());
        answer.insert(answer.end(), sw.begin(), sw.end());
        return true;
    }

    // 87 with the given value and 8E with the retail MAC over the header as sent and 87.
    bool wrapVelt(const bytes& command, const bytes& value, bytes& answer) {
        bytes key;
        CWipeGuard wiped(key);
        if (command.size() < 4 || value.size() > 0xFF || !keyInSlot(1, key)) return false;
        bytes macInput(command.begin(), command.begin() + 4);
        macInput.insert(macInput.end(), 4, 0x00);
        macInput.push_back(TAG_DATA);
        macInput.push_back(static_cast<u8>(value.size()));
        macInput.insert(macInput.end(), value.begin(), value.end());
        answer.clear();
        simcards::appendSimpleTlv(answer, TAG_DATA, value);
        simcards::appendSimpleTlv(answer, TAG_MAC,
                                  simcards::retailMac(key, simcards::padZeros(macInput)));
        const bytes sw = statusWord();
        answer.insert(answer.end(), sw.begin(), sw.end());
        return true;
    }

    // The answer to the first key-agreement command: generator 2, a 1024-bit prime and a
    // public value the input gives, so that the exchange goes on to its pieces.
    bool offerGroup(const bytes& command, bytes& answer) {
        if (command.size() < 2 || command[1] != 0x48) return false;
        const bytes p = simcards::dhPrime1024();
        const bytes y = m_input.take(p.size());
        answer.clear();
        appendBer(answer, 0x80, bytes{0x02});
        appendBer(answer, 0x81, p);
        appendBer(answer, 0x82, y);
        answer.push_back(0x90);
        answer.push_back(0x00);
        return true;
    }

    hostile::Input& m_input;
    Family m_family;
    hostile::Card m_raw;
    IAppPack* m_pack = nullptr;
};

std::unique_ptr<IApplet> appletFor(Family family, ISender* card) {
    switch (family) {
        case JAVA:
            return std::unique_ptr<IApplet>(new CAppletJava(card));
        case MINSA:
            return std::unique_ptr<IApplet>(new CAppletMinsa(card));
        case VELT:
            return std::unique_ptr<IApplet>(new CAppletVelt(card));
        case VUVIZODUV:
            return std::unique_ptr<IApplet>(new CAppletVuvizoduv(card));
        default:
            return std::unique_ptr<IApplet>(new CAppletGost(card));
    }
}

// As the bridge changes the PIN: the user PIN selected and proved, selected again, changed.
void changePin(IApplet& applet, hostile::Input& input) {
    bytes old = input.chunk(LONGEST_PIN);
    bytes fresh = input.chunk(LONGEST_PIN);
    CWipeGuard wiped(old, fresh);
    IAppPin& pin = *applet.pin();
    pin.select(pin.pathUser());
    pin.login(old);
    pin.select(pin.pathUser());
    pin.change(fresh);
}

// The command the input shapes: a byte of EXTENDED_LENGTH, LE_FIELD and HEADER_FROM_INPUT
// bits, the four header bytes when they come from the input, the data's length (one byte, or
// two for the extended field), then Le. No data means no length field.
bytes commandFrom(hostile::Input& input) {
    const u8 form = input.byte();
    bytes command = {0x80, 0x2A, 0x00, 0x00};
    if (form & HEADER_FROM_INPUT) {
        command = input.take(4);
        command.resize(4, 0x00);
    }
    const bool extended = (form & EXTENDED_LENGTH) != 0;
    const std::size_t length = extended ? input.length(LONGEST_EXTENDED) : input.byte();
    if (length != 0) {
        if (extended) {
            command << 0x00;
            IAPDUDefinitions::add_w(command, static_cast<u16>(length));
        } else {
            command << static_cast<u8>(length);
        }
        command << bytes(length, 0x5A);
    }
    switch (form & LE_FIELD) {
        case LE_ONE_BYTE:
            command << input.byte();
            break;
        case LE_TWO_BYTES:
            IAPDUDefinitions::add_w(command, input.word());
            break;
        case LE_EXTENDED:
            command << 0x00;
            IAPDUDefinitions::add_w(command, input.word());
            break;
        default:
            break;
    }
    return command;
}

// One command through the facet.
void sendCommand(IApplet& applet, Operation operation, const bytes& command) {
    bytes answer(2, 0);
    if (operation == CHAINED_COMMAND)
        applet.pack()->chain(command, answer);
    else
        applet.pack()->sm(command, answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hostile::Input input(data, size);
    const Family family = static_cast<Family>(input.choose(FAMILIES));
    const Operation operation = static_cast<Operation>(input.choose(OPERATIONS));
    const bytes command = operation == PIN_CHANGE ? bytes() : commandFrom(input);
    WrappingCard card(input, family);
    std::unique_ptr<IApplet> applet = appletFor(family, &card);
    card.useKeysOf(applet->pack());
    for (std::size_t slot = 0; slot <= 4; ++slot) applet->pack()->keySet(slot, startingKey(slot));

    try {
        if (operation == PIN_CHANGE)
            changePin(*applet, input);
        else
            sendCommand(*applet, operation, command);
    } catch (const IException&) {
    }
    return 0;
}

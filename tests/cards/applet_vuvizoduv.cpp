/*
 * Builds the Vuvizoduv applet: its preset file tree, its command table and the GET DATA and GET
 * CHALLENGE handlers. The constructor fills the tree through preset, then binds each CLA and INS
 * pair to a member handler. process hands every command to the secure channel, with a callback
 * that runs the base dispatcher on the unwrapped command. select resets the session: the MF
 * becomes current, verifications are forgotten, the challenge is wiped and any update opened by 80
 * 2C is closed. getChallenge stores the challenge that the later verification commands use up.
 */
#include "cards/applet_vuvizoduv.h"

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

// The AID the base class answers SELECT for.
const bytes AID = {0xA0, 0x00, 0x00, 0x01, 0x64, 0x4C, 0x41, 0x53, 0x45, 0x52, 0x00, 0x01};

// Conditions: 00 free, 10 the administrator, 20 the user PIN (also the login type).
const bytes SYSTEM_DF = {0x00, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10};
// Six two-byte entries. The second byte of each pair holds the condition, and setLoginType
// rewrites exactly those odd indices in the private directory.
const bytes USER_DF = {0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20};
// Reading the token-info file is free (index 1 is 00); writing needs the user (index 3 is 20).
const bytes TOKEN_INFO_ATTRIBUTES = {0x00, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20};
// PIN objects: only the administrator rewrites them.
const bytes PIN_OBJECT = {0x00, 0x10, 0x00, 0x10};
// Shared by preset and setLoginType, so both act on the same directory.
const libapdu::path PRIVATE_DIR = {0x3F00, 0x3000, 0x3002};

// Layout of the token-info file: 128 bytes, with the label in the first 32 and the state at byte
// 97.
constexpr std::size_t TOKEN_INFO_SIZE = 128;
constexpr std::size_t LABEL_SIZE = 32;
constexpr std::size_t TOKEN_STATE_AT = 97;
constexpr u8 TOKEN_OPERATIONAL = 0x04;
// GET CHALLENGE accepts Le from 1 to this bound.
constexpr std::size_t MAX_CHALLENGE = 8;

// The label is copied and padded with spaces to 32 bytes, and a longer label would be cut. Here
// the 15 characters fill bytes 0 to 14, and bytes 15 to 31 become 20. Every byte past the label is
// zero except the state byte.
bytes tokenInfo() {
    const std::string label = "Vuvizoduv token";
    bytes file(TOKEN_INFO_SIZE, 0x00);
    for (std::size_t i = 0; i < LABEL_SIZE; ++i)
        file[i] = i < label.size() ? static_cast<u8>(label[i]) : 0x20;
    file[TOKEN_STATE_AT] = TOKEN_OPERATIONAL;
    return file;
}

// Writes the value big-endian. The short form keeps only the low 16 bits: 70000 (0x11170) gives 11
// 70, while the long form gives 00 01 11 70.
bytes figure(std::size_t value, bool shortForm) {
    if (shortForm) return {static_cast<u8>(value >> 8), static_cast<u8>(value)};
    return {static_cast<u8>(value >> 24), static_cast<u8>(value >> 16), static_cast<u8>(value >> 8),
            static_cast<u8>(value)};
}

}  // namespace

// The first four bytes are the identifier and the remaining sixteen the key.
const bytes VuvizoduvApplet::TICKET_CREDENTIAL = {
    0x51, 0x7A, 0x00, 0x01,  // the identifier
    0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const bytes VuvizoduvApplet::EXTERNAL_KEY = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                             0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};

VuvizoduvApplet::VuvizoduvApplet()
    : SimulatedApplet(AID),
      m_serial{0x00, 0x00, 0x01, 0x7A, 0x2B, 0x3C, 0x4D, 0x5E},
      m_version{0x01, 0x02, 0x00, 0x07} {
    preset();
    // SELECT by path, DF name or FID arrives under class 80. GET DATA is bound under both classes,
    // and getData tells them apart by CLA.
    on(0x80, 0xA4, [this](const Command& c) { return selectFile(c); });
    on(0x00, 0xE0, [this](const Command& c) { return createFile(c); });
    on(0x00, 0xE4, [this](const Command& c) { return deleteFile(c); });
    on(0x80, 0x30, [this](const Command& c) { return list(c); });
    on(0x80, 0x32, [this](const Command& c) { return resize(c); });
    on(0x00, 0xB0, [this](const Command& c) { return readBinary(c); });
    on(0x00, 0xD6, [this](const Command& c) { return updateBinary(c); });
    on(0x80, 0xE8, [this](const Command& c) { return updateAttributes(c); });
    on(0x00, 0xCB, [this](const Command& c) { return getData(c); });
    on(0x80, 0xCB, [this](const Command& c) { return getData(c); });
    on(0x00, 0x84, [this](const Command& c) { return getChallenge(c); });
    on(0x00, 0x20, [this](const Command& c) { return verifyPlain(c); });
    on(0x80, 0x20, [this](const Command& c) { return verifyResponse(c); });
    on(0x80, 0x82, [this](const Command& c) { return externalLogin(c); });
    on(0x80, 0x28, [this](const Command& c) { return logout(c); });
    on(0x80, 0xCE, [this](const Command& c) { return pinStatus(c); });
    on(0x80, 0x2C, [this](const Command& c) { return openUpdate(c); });
    on(0x80, 0x24, [this](const Command& c) { return update(c); });
    on(0x80, 0x48, [this](const Command& c) { return biometricData(c); });
    on(0x00, 0x22, [this](const Command& c) { return biometricVerify(c); });
}

// The MF gets the system conditions. Each PIN object becomes a child of the MF whose FID is its
// reference.
void VuvizoduvApplet::preset() {
    m_tree.mf().attributes = SYSTEM_DF;
    m_tree.makeDf({0x3F00, 0x3000}, SYSTEM_DF);
    m_tree.makeEf({0x3F00, 0x3000, 0xC000}, tokenInfo(), TOKEN_INFO_ATTRIBUTES);
    m_tree.makeDf({0x3F00, 0x3000, 0x3001}, USER_DF);
    m_tree.makeDf(PRIVATE_DIR, USER_DF);
    for (u8 ref : VuvizoduvPins::REFERENCES) {
        auto object = std::make_unique<VuvizoduvObject>();
        object->fid = ref;
        object->kind = VuvizoduvObject::PIN;
        object->attributes = PIN_OBJECT;
        m_tree.add(m_tree.mf(), std::move(object));
    }
}

// The command's parameters are ignored, and every select resets the same way.
Response VuvizoduvApplet::select(const Command&) {
    m_tree.select(m_tree.mf());
    m_pins.forgetVerifications();
    cleanse(m_challenge);
    m_updateOpen = false;
    return ok();
}

void VuvizoduvApplet::setLoginType(u8 type) {
    // Requires the private directory to exist, since find's result is used without a check.
    bytes& attributes = m_tree.find(PRIVATE_DIR)->attributes;
    for (std::size_t i = 1; i < attributes.size(); i += 2) attributes[i] = type;
}

Response VuvizoduvApplet::process(const Command& command) {
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

Response VuvizoduvApplet::getData(const Command& c) {
    // 00 CB 00 03 gives the version. 80 CB 01 with P2 14, 10 or 11 gives the serial, total or free
    // memory. Anything else, including other P1 and P2 under 00, answers 6A88.
    if (c.cla == 0x00 && c.p1 == 0x00 && c.p2 == 0x03) return ok(m_version);
    if (c.cla == 0x80 && c.p1 == 0x01) {
        switch (c.p2) {
            case 0x14:
                return ok(m_serial);
            case 0x10:
                return ok(figure(m_tree.memoryTotal(), m_shortMemory));
            case 0x11:
                return ok(figure(m_tree.memoryFree(), m_shortMemory));
        }
    }
    return status(0x6A88);
}

Response VuvizoduvApplet::getChallenge(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    // Le 0 is refused rather than read as 256. Each accepted call replaces the stored challenge.
    if (!c.data.empty() || c.le == 0 || c.le > MAX_CHALLENGE) return status(0x6700);
    m_challenge = randomBytes(c.le);
    return ok(m_challenge);
}

}  // namespace simcards

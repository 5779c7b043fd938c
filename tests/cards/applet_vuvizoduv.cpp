#include "cards/applet_vuvizoduv.h"

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

const bytes AID = {0xA0, 0x00, 0x00, 0x01, 0x64, 0x4C, 0x41, 0x53, 0x45, 0x52, 0x00, 0x01};

// Conditions: 00 free, 10 the administrator, 20 the user PIN (also the login type).
const bytes SYSTEM_DF = {0x00, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10};
const bytes USER_DF = {0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20};
const bytes TOKEN_INFO_ATTRIBUTES = {0x00, 0x00, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20};

constexpr std::size_t TOKEN_INFO_SIZE = 128;
constexpr std::size_t LABEL_SIZE = 32;
constexpr std::size_t TOKEN_STATE_AT = 97;
constexpr u8 TOKEN_OPERATIONAL = 0x04;
constexpr std::size_t MAX_CHALLENGE = 8;

bytes tokenInfo() {
    const std::string label = "Vuvizoduv token";
    bytes file(TOKEN_INFO_SIZE, 0x00);
    for (std::size_t i = 0; i < LABEL_SIZE; ++i)
        file[i] = i < label.size() ? static_cast<u8>(label[i]) : 0x20;
    file[TOKEN_STATE_AT] = TOKEN_OPERATIONAL;
    return file;
}

bytes figure(std::size_t value, bool shortForm) {
    if (shortForm) return {static_cast<u8>(value >> 8), static_cast<u8>(value)};
    return {static_cast<u8>(value >> 24), static_cast<u8>(value >> 16), static_cast<u8>(value >> 8),
            static_cast<u8>(value)};
}

}  // namespace

VuvizoduvApplet::VuvizoduvApplet()
    : SimulatedApplet(AID),
      m_serial{0x00, 0x00, 0x01, 0x7A, 0x2B, 0x3C, 0x4D, 0x5E},
      m_version{0x01, 0x02, 0x00, 0x07} {
    preset();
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
}

void VuvizoduvApplet::preset() {
    m_tree.mf().attributes = SYSTEM_DF;
    m_tree.makeDf({0x3F00, 0x3000}, SYSTEM_DF);
    m_tree.makeEf({0x3F00, 0x3000, 0xC000}, tokenInfo(), TOKEN_INFO_ATTRIBUTES);
    m_tree.makeDf({0x3F00, 0x3000, 0x3001}, USER_DF);
    m_tree.makeDf({0x3F00, 0x3000, 0x3002}, USER_DF);
}

Response VuvizoduvApplet::select(const Command&) {
    m_tree.select(m_tree.mf());
    return ok();
}

Response VuvizoduvApplet::process(const Command& command) {
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

Response VuvizoduvApplet::getData(const Command& c) {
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
    if (!c.data.empty() || c.le == 0 || c.le > MAX_CHALLENGE) return status(0x6700);
    m_challenge = randomBytes(c.le);
    return ok(m_challenge);
}

}  // namespace simcards

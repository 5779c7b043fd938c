#include "vuvizoduv_fixture.h"

#include <cstdio>

#include "support/hex.h"
#include "tlv.h"

using namespace libapdu;
using namespace testing_support;

namespace vuvtest {

// SELECT by path (P1 08) of 3F00 3000 3002 5000, eight bytes of path.
const char* const SELECT_HOME = "80 A4 08 0C 08 3F 00 30 00 30 02 50 00 00";
const char* const LIST_DIRECTORIES = "80 30 38 00 00";
const char* const LIST_FILES = "80 30 01 00 00";
const std::string HOME_DF = dfAnswer("50 00");

StandInPin::StandInPin(IApplet* applet, path user) : m_applet(applet), m_user(std::move(user)) {}

StandInPin* StandInPin::readingFrom(IApplet* applet, path directory) {
    // An empty user path is what makes pathUser read the card on its first call.
    StandInPin* pin = new StandInPin(applet, path());
    pin->m_directory = std::move(directory);
    return pin;
}

const path& StandInPin::pathUser() {
    // A fixed path, or one read earlier, is returned without any card I/O.
    if (!m_user.empty()) return m_user;
    // Lc is two bytes per FID, so {3F00, 3000, 3002} gives Lc 06.
    bytes command = {0x80, 0xA4, 0x08, 0x0C, static_cast<u8>(2 * m_directory.size())};
    for (u16 fid : m_directory) command << static_cast<u8>(fid >> 8) << static_cast<u8>(fid);
    command << 0x00;
    bytes answer(258, 0);
    // Like the family's PIN facet, a select of its own moves the card for the file system.
    m_applet->cardPosition().moved();
    m_applet->sender()->send(command, answer);
    // A non-success status raises here, before any attempt to parse the FCP.
    m_applet->error()->raiseSW(m_applet->error()->extractSW(answer));
    try {
        const CBERTLV root(answer.data(), answer.size() - 2);
        const bytes attributes = root.getChild(0x62).getChild(0x86).asBytes();
        if (attributes.size() < 2) Raise(0x6281);
        m_user = {0x3F00, attributes[1]};
    } catch (int) {
        Raise(0x6281);
    }
    return m_user;
}

TestApplet::TestApplet(ISender* sender) : TestApplet(sender, path{0x3F00, 0x0020}) {}

TestApplet::TestApplet(ISender* sender, path user) : FamilyApplet(sender) {
    m_pin.reset(new StandInPin(this, std::move(user)));
}

std::unique_ptr<TestApplet> TestApplet::readingPinFrom(ISender* sender, path directory) {
    auto applet = std::make_unique<TestApplet>(sender);
    applet->m_pin.reset(StandInPin::readingFrom(applet.get(), std::move(directory)));
    return applet;
}

std::string tlv(const std::string& tag, const std::string& value) {
    const bytes v = hex(value);
    char length[4];
    // The length is written as two hex digits of the byte count, so one byte gives 01.
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(v.size()));
    return tag + " " + length + (v.empty() ? "" : " " + toHex(v));
}

std::string dfAnswer(const std::string& fid, const std::string& name,
                     const std::string& attributes) {
    std::string inner = tlv("83", fid) + " " + tlv("87", "38") + " " + tlv("80", "00 00") + " " +
                        tlv("86", attributes);
    if (!name.empty()) inner += " " + tlv("84", name);
    // The fields are wrapped in the FCP template 62 and followed by the success status.
    return tlv("62", inner) + " 90 00";
}

std::string efAnswer(const std::string& fid, const std::string& size,
                     const std::string& attributes) {
    return tlv("62", tlv("83", fid) + " " + tlv("87", "01") + " " + tlv("80", size) + " " +
                         tlv("86", attributes)) +
           " 90 00";
}

std::string dfName(const std::string& logical) {
    const bytes ids = hex(logical);
    bytes name;
    // Each pair of bytes is swapped, so E00E becomes 0E E0; an odd last byte is dropped before the
    // name is padded to 16.
    for (std::size_t i = 0; i + 1 < ids.size(); i += 2) {
        name.push_back(ids[i + 1]);
        name.push_back(ids[i]);
    }
    name.resize(16, 0x00);
    return toHex(name);
}

std::string dirItem(const std::string& fid, const std::string& logical) {
    return tlv("D2", fid + " " + dfName(logical));
}

std::string selectPath(const std::string& ids) {
    const bytes p = hex(ids);
    char lc[4];
    std::snprintf(lc, sizeof lc, "%02X", static_cast<unsigned>(p.size()));
    return std::string("80 A4 08 0C ") + lc + " " + toHex(p) + " 00";
}

std::string selectName(const std::string& logical) {
    return "80 A4 04 0C 10 " + dfName(logical) + " 00";
}

testing_support::ScriptedSender& expectNamed(testing_support::ScriptedSender& card, const std::string& fid,
                 const std::string& logical) {
    const std::string answer = dfAnswer(fid, dfName(logical));
    // The three selects are scripted in the order the family sends them.
    return card.expect(SELECT_HOME, HOME_DF)
        .expect(selectName(logical), answer)
        .expect(selectPath("3F00 3000 3002 5000 " + fid), answer);
}

}  // namespace vuvtest

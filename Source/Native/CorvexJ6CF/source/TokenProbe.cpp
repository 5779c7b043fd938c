#include "TokenProbe.h"

#include <algorithm>

#include "BridgeErrors.h"
#include "libapdu.internal.h"

namespace BRNC {
namespace APDUSupport {

using libapdu::operator<<;

namespace {

// Tried in this order; the first that answers becomes the token's applet. Karo, JavaManager
// and Morvane are never probed.
const libapdu::u16 PROBE_APPLET_IDS[] = {0x2205, 0x1002, 0x2001, 0x2204, 0x2101, 0x2202, 0x2206};

const libapdu::u16 JAVA_APPLET = 0x2001;
const libapdu::u16 JAVA_MANAGER_APPLET = 0x2002;
// Card-manager versions from this one on are refused.
const libapdu::u8 FIRST_REFUSED_MANAGER_VERSION = 9;
// A version record too short to hold the version byte.
const libapdu::u16 MALFORMED_ANSWER = 0x6281;

// GlobalPlatform Card Production Life Cycle data: after 9F 7F and the length byte come the
// IC fabricator, the IC type and the operating-system identifier, two bytes each.
const std::size_t CHIP_DATA_ANSWER_SIZE = 256;
const std::size_t CHIP_SIGNATURE_OFFSET = 3;
const std::size_t CHIP_SIGNATURE_SIZE = 6;

// Chips whose Java tokens are refused, as answer bytes 3 to 8 of GET DATA 9F7F: IC fabricator,
// IC type, operating-system identifier. The values are this build's setting, not taken from
// any card list: fabricator DEC0 with IC types 0001 and 0002, operating systems DEC1 and DEC2.
// Replace them with the chips that must be turned away.
const libapdu::u8 REFUSED_CHIP_SIGNATURE_1[CHIP_SIGNATURE_SIZE] = {0xDE, 0xC0, 0x00,
                                                                   0x01, 0xDE, 0xC1};
const libapdu::u8 REFUSED_CHIP_SIGNATURE_2[CHIP_SIGNATURE_SIZE] = {0xDE, 0xC0, 0x00,
                                                                   0x02, 0xDE, 0xC2};

libapdu::bytes ChipDataCommand() {
    libapdu::bytes command;
    command << static_cast<libapdu::u8>(0x80) << static_cast<libapdu::u8>(0xCA)
            << static_cast<libapdu::u8>(0x9F) << static_cast<libapdu::u8>(0x7F)
            << static_cast<libapdu::u8>(0x00);
    return command;
}

bool SignatureAt(const libapdu::bytes& answer, const libapdu::u8 (&signature)[CHIP_SIGNATURE_SIZE]) {
    return std::equal(signature, signature + CHIP_SIGNATURE_SIZE,
                      answer.begin() + CHIP_SIGNATURE_OFFSET);
}

// Whether the chip answering on this card is one of the refused ones. Any failure of the
// exchange refuses the token too: a chip that cannot be identified is not trusted.
bool IsRefusedChip(const SenderFactory& chipReader) {
    try {
        std::unique_ptr<libapdu::ISender> probe = chipReader();
        libapdu::bytes answer(CHIP_DATA_ANSWER_SIZE, 0);
        probe->send(ChipDataCommand(), answer);
        if (answer.size() < CHIP_SIGNATURE_OFFSET + CHIP_SIGNATURE_SIZE) return false;
        return SignatureAt(answer, REFUSED_CHIP_SIGNATURE_1) ||
               SignatureAt(answer, REFUSED_CHIP_SIGNATURE_2);
    } catch (...) {
        return true;
    }
}

}  // namespace

std::vector<libapdu::u16> ProbeApplets(libapdu::IToken& token) {
    std::vector<libapdu::u16> found;
    for (libapdu::u16 id : PROBE_APPLET_IDS) {
        try {
            token.switchToApplet(id);
            found.push_back(id);
        } catch (...) {
            // Absent here; the next family may answer.
        }
    }
    return found;
}

void CheckJavaTokenModel(libapdu::IToken& token, const SenderFactory& chipReader) {
    token.switchToApplet(JAVA_MANAGER_APPLET);
    const libapdu::bytes version = token.info()->version(1);
    if (version.empty()) libapdu::Raise(MALFORMED_ANSWER);
    if (version[0] >= FIRST_REFUSED_MANAGER_VERSION) RaiseBridgeError(ERROR_REFUSED_MODEL);
    if (IsRefusedChip(chipReader)) RaiseBridgeError(ERROR_REFUSED_MODEL);
}

libapdu::u16 ChooseApplet(libapdu::IToken& token, const SenderFactory& chipReader,
                          libapdu::u16 noApplet) {
    const std::vector<libapdu::u16> found = ProbeApplets(token);
    if (found.empty()) libapdu::ExternalRaise(noApplet, L"", 0);
    const libapdu::u16 chosen = found.front();
    if (chosen == JAVA_APPLET) CheckJavaTokenModel(token, chipReader);
    return chosen;
}

}  // namespace APDUSupport
}  // namespace BRNC

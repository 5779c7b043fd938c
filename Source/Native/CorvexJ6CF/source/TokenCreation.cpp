// Opening a token: a sender over the Java card, the applet probe, and the model gate that
// turns away Java tokens the provider must not use.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "DeliverableSettings.h"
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

libapdu::bytes ChipDataCommand() {
    libapdu::bytes command;
    command << static_cast<libapdu::u8>(0x80) << static_cast<libapdu::u8>(0xCA)
            << static_cast<libapdu::u8>(0x9F) << static_cast<libapdu::u8>(0x7F)
            << static_cast<libapdu::u8>(0x00);
    return command;
}

bool SignatureAt(const libapdu::bytes& answer, const libapdu::u8 (&signature)[6]) {
    return std::equal(signature, signature + CHIP_SIGNATURE_SIZE,
                      answer.begin() + CHIP_SIGNATURE_OFFSET);
}

// Whether the chip answering on this card is one of the refused ones. Any failure of the
// exchange refuses the token too: a chip that cannot be identified is not trusted.
bool IsRefusedChip(JNIEnv* env, jobject card) {
    try {
        std::unique_ptr<DeliverableSender> probe(new DeliverableSender(env, card));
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

long long CAPDUTokenModule::CreateToken(JNIEnv* env, jobject card) {
    CAutoCSLock lock(m_cs);

    std::unique_ptr<libapdu::ISender> owned(new DeliverableSender(env, card));
    DeliverableSender* sender = static_cast<DeliverableSender*>(owned.get());
    const long long handle = static_cast<long long>(reinterpret_cast<std::intptr_t>(sender));
    // From here the token owns the sender; on any failure below, this last reference deletes
    // both and nothing of the attempt remains.
    sh_ptr<libapdu::IToken> token(libapdu::IToken::create(owned).release());

    std::vector<libapdu::u16> found;
    for (libapdu::u16 id : PROBE_APPLET_IDS) {
        try {
            token->switchToApplet(id);
            found.push_back(id);
        } catch (...) {
            // Absent here; the next family may answer.
        }
    }
    if (found.empty()) libapdu::ExternalRaise(NO_APPLET_ERROR, L"", 0);
    const libapdu::u16 chosen = found.front();

    if (chosen == JAVA_APPLET) CheckJavaTokenModel(*token.get(), env, card);

    sender->select_applet(chosen);
    token->switchToApplet(chosen);
    RegisterToken(handle, token);
    return handle;
}

void CAPDUTokenModule::CheckJavaTokenModel(libapdu::IToken& token, JNIEnv* env, jobject card) {
    token.switchToApplet(JAVA_MANAGER_APPLET);
    const libapdu::bytes version = token.info()->version(1);
    if (version.empty()) libapdu::Raise(MALFORMED_ANSWER);
    if (version[0] >= FIRST_REFUSED_MANAGER_VERSION) RaiseBridgeError(ERROR_REFUSED_MODEL);
    if (IsRefusedChip(env, card)) RaiseBridgeError(ERROR_REFUSED_MODEL);
}

}  // namespace APDUSupport
}  // namespace BRNC

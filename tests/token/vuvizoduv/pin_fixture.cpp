/*
 * Builds the card answers and expected commands that the scripted Vuvizoduv PIN tests compare
 * against. The answer builders wrap values with tlv and dfAnswer and end them with 90 00. The
 * command builders redo the card-side cryptography with SHA-1 and two-key triple DES.
 * responseCommand uses FixedRandom's byte for the host's half, so its output only matches what a
 * token sends while a FixedRandom object is alive.
 */
#include "pin_fixture.h"

#include "cards/sm_card_crypto.h"
#include "support/hex.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace testing_support;

namespace vuvtest {

// The login type is read from the SELECT answer of 3F00 3000 3002.
const char* const SELECT_PRIVATE = "80 A4 08 0C 06 3F 00 30 00 30 02 00";
const char* const PIN_STATUS = "80 CE 00 00 00";
const char* const CHALLENGE = "00 84 00 00 08";

std::string privateAnswer(const std::string& loginType) {
    return dfAnswer("30 02", "", "00 " + loginType + " 00 " + loginType);
}

std::string pinAnswer(const std::string& fid, const std::string& proprietary) {
    return tlv("62", tlv("83", fid) + " " + tlv("87", "0A") + " " + tlv("85", proprietary)) +
           " 90 00";
}

// Each reference becomes a three-byte record (ref 00 00) after a 00 and the record count: "20"
// gives 00 01 20 00 00 90 00, and "" gives 00 00 90 00.
std::string statusAnswer(const std::string& references) {
    bytes records;
    for (u8 ref : hex(references)) records.insert(records.end(), {ref, 0x00, 0x00});
    // The count is one byte, so more than 255 references would wrap.
    bytes answer = {0x00, static_cast<u8>(records.size() / 3)};
    answer.insert(answer.end(), records.begin(), records.end());
    return toHex(answer) + " 90 00";
}

// The enciphered input is eight RANDOM_BYTE bytes and then the challenge, which is 16 bytes for an
// eight-byte challenge and hence Lc 10. The key is the first 16 of SHA-1's 20 bytes, and the IV
// argument is empty.
std::string responseCommand(const bytes& pin, const std::string& challenge) {
    const bytes digest = simcards::sha1(pin);
    bytes input(8, FixedRandom::RANDOM_BYTE);
    const bytes c = hex(challenge);
    input.insert(input.end(), c.begin(), c.end());
    const bytes response =
        simcards::tdesCbcEncrypt(bytes(digest.begin(), digest.begin() + 16), {}, input);
    return "80 20 00 00 10 " + toHex(response);
}

std::string responseCommand(const std::string& pin, const std::string& challenge) {
    return responseCommand(bytes(pin.begin(), pin.end()), challenge);
}

// Bytes 0-3 of the credential are its identifier and the rest its key; an eight-byte challenge
// gives an eight-byte cryptogram, so Lc is 4 + 8 = 0C.
std::string ticketCommand(const bytes& credential, const std::string& challenge) {
    const bytes key(credential.begin() + 4, credential.end());
    const bytes cryptogram = simcards::tdesCbcEncrypt(key, {}, hex(challenge));
    return "00 22 03 00 0C " + toHex(bytes(credential.begin(), credential.begin() + 4)) + " " +
           toHex(cryptogram);
}

// Twenty bytes: the identifier C1 C2 C3 C4, then a 16-byte two-key triple DES key.
bytes credential() {
    return hex("C1 C2 C3 C4 01 23 45 67 89 AB CD EF FE DC BA 98 76 54 32 10");
}

}  // namespace vuvtest

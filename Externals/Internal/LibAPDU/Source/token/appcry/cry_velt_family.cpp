/*
 * Selects Velt containers and deciphers RSA blocks with them. select prepares the card before it
 * commits current, and decrypt relies on that prepared key. decrypt builds a short or extended
 * DECIPHER command and hands it to the subclass's transmit.
 */
#include "appcry/cry_velt_family.h"

#include "answer_data.h"
#include "apppack/pack_secrets.h"

namespace libapdu {

namespace {

// The data field is the padding indicator 00 and the block: a two-byte Lc at most.
const std::size_t LARGEST_BLOCK = 0xFFFF - 1;
// A block of at most 254 bytes makes a body of at most 255 with its padding byte, which fits a
// one-byte Lc.
const std::size_t SHORT_BLOCK = 0xFF - 1;
const u8 NO_PADDING = 0x00;
const u16 LONG_LE = 0x0400;
const std::size_t ANSWER = 1024 + 2;

}  // namespace

template <typename Finder>
void CCryVeltFamily<Finder>::select(path p) {
    const CCryptoInfo& found = this->container(p);
    if (!found.privateKey.empty()) prepareKey(found);
    this->current = found;
}

template <typename Finder>
bytes CCryVeltFamily<Finder>::decrypt(const bytes& data) {
    if (!isValidDataForRSA(this->current.certModulus, data)) Raise(0x6281);
    if (this->current.privateKey.empty()) Raise(0x6A82);
    // Example: a 256-byte block makes a 257-byte body, which is past SHORT_BLOCK. It takes the
    // extended form: 00, a two-byte Lc of 257, the body, then an Le word of 0x0400.
    if (data.size() > LARGEST_BLOCK) Raise(0x6B00);

    bytes body;
    body << NO_PADDING << data;
    bytes command = {0x00, 0x2A, 0x80, 0x86};
    if (data.size() <= SHORT_BLOCK) {
        this->add_1(command, body);
        command << 0x00;
    } else {
        command << 0x00;
        this->add_w(command, static_cast<u16>(body.size()));
        command << body;
        this->add_w(command, LONG_LE);
    }

    // The answer holds the plain block.
    bytes answer(ANSWER, 0);
    // The guard covers the answer buffer that will hold the plain block.
    CWipeGuard plain(answer);
    transmit(command, answer);
    this->checkSW(answer);
    return answerData(answer);
}

template class CCryVeltFamily<CVelt4Finder>;
template class CCryVeltFamily<CVelt4FipsFinder>;

}  // namespace libapdu

// Key objects of Vuvizoduv tokens on the hostile card, beyond the common listing, selection,
// decipher and walk (certificate attribute files, key files and public-key templates from the
// input, answers gathered by chaining): the key import under secure messaging with key parts
// of any length, the generation, and the signature.
#include "appcry/cry_vuvizoduv.h"
#include "hostile.h"
#include "libapdu.internal.h"

namespace {

using hostile::Session;
using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

const u16 VUVIZODUV = 0x2101;
const std::size_t MAX_BLOCK = 300;
const std::size_t MAX_PART = 300;

// Key parts of the lengths a key of the size has, or of any length.
void create(Session& s) {
    const u16 fid = s.input.flag() ? static_cast<u16>(0x0041 + s.input.byte()) : s.input.word();
    libapdu::CCryptoInfo key;
    const u8 size = s.input.byte();
    key.keyLength = size < 0x80 ? 128 : size < 0xF0 ? 256 : s.input.word();
    const bool exact = s.input.flag();
    const std::size_t n = key.keyLength;
    bytes* const whole[] = {&key.modulus, &key.privateExponent};
    bytes* const halves[] = {&key.prime1, &key.prime2, &key.exponent1, &key.exponent2,
                             &key.coefficient};
    key.publicExponent = s.input.chunk(8);
    for (bytes* part : whole) *part = exact ? bytes(n, 0x5A) : s.input.chunk(MAX_PART);
    for (bytes* part : halves) *part = exact ? bytes(n / 2, 0xA5) : s.input.chunk(MAX_PART);
    if (s.input.flag()) s.token.fs()->select(libapdu::PATH_PKCS_PRIVATE);
    s.token.crypto()->create(fid, key);
}

void generate(Session& s) {
    const u8 reference = s.input.byte();
    s.token.crypto()->genKeyPair(reference, s.input.flag());
}

void sign(Session& s) {
    const u8 k = s.input.byte();
    s.token.crypto()->signUseHashData(k, {}, s.input.chunk(MAX_BLOCK));
}

const hostile::Registration registrations[] = {
    {VUVIZODUV, "vuvizoduv_keys_create", create},
    {VUVIZODUV, "vuvizoduv_keys_generate", generate},
    {VUVIZODUV, "vuvizoduv_keys_sign", sign},
};

}  // namespace

// Key objects of Vuvizoduv tokens on the hostile card: the listing of the two key-object
// directories, the selection of private key objects (certificate attribute files, key files
// and public-key templates from the input) and public objects, the key import under secure
// messaging with key parts of any length, the generation, and the decipher and signature
// answers gathered by chaining.
#include "appcry/cry_vuvizoduv.h"
#include "hostile.h"
#include "libapdu.internal.h"

namespace {

using hostile::Session;
using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 VUVIZODUV = 0x2101;
const std::size_t MAX_BLOCK = 300;
const std::size_t MAX_PART = 300;
const std::size_t MAX_SELECTS = 8;

path in(path dir, u16 fid) {
    dir.push_back(fid);
    return dir;
}

// A listed key object, a private or public object of the input's number, or any path.
path objectFrom(Session& s) {
    switch (s.input.choose(4)) {
        case 0: {
            const std::vector<path> listed = s.token.crypto()->list(0);
            if (!listed.empty()) return listed[s.input.choose(listed.size())];
            return {};
        }
        case 1:
            return in(libapdu::PATH_PKCS_PRIVATE, static_cast<u16>(0x0200 | s.input.byte()));
        case 2:
            return in(libapdu::PATH_PKCS_PUBLIC, static_cast<u16>(0x8400 | s.input.byte()));
        default: {
            path p;
            for (std::size_t n = s.input.choose(6); n > 0; --n) p.push_back(s.input.word());
            return p;
        }
    }
}

void list(Session& s) { s.token.crypto()->list(s.input.byte()); }

void select(Session& s) { s.token.crypto()->select(objectFrom(s)); }

void info(Session& s) { s.token.crypto()->info(); }

void provider(Session& s) { s.token.crypto()->provider(s.input.flag() ? 0x1001 : s.input.word()); }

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

void decrypt(Session& s) { s.token.crypto()->decrypt(s.input.chunk(MAX_BLOCK)); }

void sign(Session& s) {
    const u8 k = s.input.byte();
    s.token.crypto()->signUseHashData(k, {}, s.input.chunk(MAX_BLOCK));
}

// What a caller does: every key object selected; a private one deciphers and signs.
void walk(Session& s) {
    libapdu::IAppCrypto& crypto = *s.token.crypto();
    const std::vector<path> listed = crypto.list(0);
    for (std::size_t i = 0; i < listed.size() && i < MAX_SELECTS; ++i) {
        try {
            crypto.select(listed[i]);
            const libapdu::CCryptoInfo key = crypto.info();
            bytes block = key.modulus.empty() ? key.certModulus : key.modulus;
            if (!block.empty() && block[0] != 0) --block[0];
            crypto.decrypt(block);
            crypto.signUseHashData(static_cast<u8>(listed[i].back() & 0xFF), {}, block);
        } catch (const libapdu::IException&) {
        }
    }
}

const hostile::Registration registrations[] = {
    {VUVIZODUV, "vuvizoduv_keys_create", create},
    {VUVIZODUV, "vuvizoduv_keys_decrypt", decrypt},
    {VUVIZODUV, "vuvizoduv_keys_generate", generate},
    {VUVIZODUV, "vuvizoduv_keys_info", info},
    {VUVIZODUV, "vuvizoduv_keys_list", list},
    {VUVIZODUV, "vuvizoduv_keys_provider", provider},
    {VUVIZODUV, "vuvizoduv_keys_select", select},
    {VUVIZODUV, "vuvizoduv_keys_sign", sign},
    {VUVIZODUV, "vuvizoduv_keys_walk", walk},
};

}  // namespace

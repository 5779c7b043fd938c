// Key objects of Java and Minsa tokens on the hostile card: the search of the object
// directory (certificate files, attribute fields, key headers all from the input), the
// selection of a container with the key information and the Java exponent, and the
// decipher answer, plain or under secure messaging.
#include "hostile.h"
#include "libapdu.internal.h"

namespace {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 JAVA = 0x2001;
const u16 MINSA = 0x2204;
const std::size_t MAX_BLOCK = 300;
const std::size_t MAX_SELECTS = 8;

path objectPath(u16 fid) { return {0x3F00, 0x6666, 0x5000, 0x0220, fid}; }

// One of the listed containers, a path of the object directory, or a path from the input.
path containerFrom(hostile::Session& s) {
    const std::vector<path> listed = s.token.crypto()->list(0);
    switch (s.input.choose(3)) {
        case 0:
            if (!listed.empty()) return listed[s.input.choose(listed.size())];
            return {};
        case 1:
            return objectPath(s.input.word());
        default: {
            path p;
            for (std::size_t n = s.input.choose(7); n > 0; --n) p.push_back(s.input.word());
            return p;
        }
    }
}

void list(hostile::Session& s) { s.token.crypto()->list(s.input.byte()); }

void select(hostile::Session& s) { s.token.crypto()->select(containerFrom(s)); }

void info(hostile::Session& s) { s.token.crypto()->info(); }

void decrypt(hostile::Session& s) { s.token.crypto()->decrypt(s.input.chunk(MAX_BLOCK)); }

void provider(hostile::Session& s) {
    s.token.crypto()->provider(s.input.flag() ? 0x1001 : s.input.word());
}

// What a caller of the facet does: every container selected, the chosen one deciphers.
void walk(hostile::Session& s) {
    libapdu::IAppCrypto& crypto = *s.token.crypto();
    const std::vector<path> listed = crypto.list(0);
    for (std::size_t i = 0; i < listed.size() && i < MAX_SELECTS; ++i) {
        try {
            crypto.select(listed[i]);
            // A block just below the certificate's modulus, or one from the input.
            bytes block = crypto.info().certModulus;
            if (!block.empty() && block[0] != 0) --block[0];
            crypto.decrypt(s.input.flag() ? block : s.input.chunk(MAX_BLOCK));
        } catch (const libapdu::IException&) {
        }
    }
}

// The Java and Minsa applets take the same operations.
const hostile::Registration registrations[] = {
    {JAVA, "java_minsa_keys_list", list},         {MINSA, "java_minsa_keys_list", list},
    {JAVA, "java_minsa_keys_select", select},     {MINSA, "java_minsa_keys_select", select},
    {JAVA, "java_minsa_keys_info", info},         {MINSA, "java_minsa_keys_info", info},
    {JAVA, "java_minsa_keys_decrypt", decrypt},   {MINSA, "java_minsa_keys_decrypt", decrypt},
    {JAVA, "java_minsa_keys_provider", provider}, {MINSA, "java_minsa_keys_provider", provider},
    {JAVA, "java_minsa_keys_walk", walk},         {MINSA, "java_minsa_keys_walk", walk},
};

}  // namespace

// Key objects of Gost2 tokens on the hostile card: every key-pair, hash, signature and key
// agreement command with arguments from the input, in and out of range, and answers of any
// length and status.
#include "hostile.h"
#include "libapdu.internal.h"

namespace {

using hostile::Session;
using libapdu::bytes;
using libapdu::u8;

const libapdu::u16 GOST2 = 0x2206;

// The parameter is read before the flag: a call's arguments are evaluated in the compiler's
// order, and the seed recorder need not be built by the fuzzer's compiler.
void generate(Session& s) {
    const u8 parameter = s.input.mostlyBelow(4);
    s.token.crypto()->genKeyPair(parameter, s.input.flag());
}

void remove(Session& s) {
    const u8 key = s.input.byte();
    s.token.crypto()->removeKeyPair(key, s.input.mostlyBelow(6));
}

void publicKey(Session& s) {
    const u8 kind = s.input.mostlyBelow(6);
    s.token.crypto()->getPublicKey(kind, s.input.byte());
}

void objects(Session& s) {
    const u8 kind = s.input.mostlyBelow(6);
    s.token.crypto()->getListCryptObjects(kind, s.input.byte());
}

void hash(Session& s) {
    libapdu::IAppCrypto& crypto = *s.token.crypto();
    crypto.startHash(s.input.mostlyBelow(5));
    for (std::size_t n = s.input.choose(4); n > 0; --n) crypto.continueHash(s.input.chunk(0x120));
    crypto.finishHash();
}

void sign(Session& s) {
    const u8 key = s.input.byte();
    const bytes extra = s.input.chunk(40);
    s.token.crypto()->signUseHashData(key, extra, s.input.chunk(40));
}

void agree(Session& s) {
    const bytes peer = s.input.chunk(70);
    const bytes value = s.input.chunk(10);
    const u8 key = s.input.byte();
    const u8 parameter = s.input.mostlyBelow(4);
    s.token.crypto()->genAgreementKey(peer, value, key, parameter, s.input.flag());
}

const hostile::Registration registrations[] = {
    {GOST2, "gost2_keys_generate", generate},
    {GOST2, "gost2_keys_remove", remove},
    {GOST2, "gost2_keys_public_key", publicKey},
    {GOST2, "gost2_keys_objects", objects},
    {GOST2, "gost2_keys_hash", hash},
    {GOST2, "gost2_keys_sign", sign},
    {GOST2, "gost2_keys_agree", agree},
};

}  // namespace

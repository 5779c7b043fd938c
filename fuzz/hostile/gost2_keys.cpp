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

// Mostly values in range, now and then any byte.
u8 small(hostile::Input& in, u8 range) { return in.flag() ? in.byte() : static_cast<u8>(in.choose(range)); }

void generate(Session& s) { s.token.crypto()->genKeyPair(small(s.input, 4), s.input.flag()); }

void remove(Session& s) {
    const u8 key = s.input.byte();
    s.token.crypto()->removeKeyPair(key, small(s.input, 6));
}

void publicKey(Session& s) {
    const u8 kind = small(s.input, 6);
    s.token.crypto()->getPublicKey(kind, s.input.byte());
}

void objects(Session& s) {
    const u8 kind = small(s.input, 6);
    s.token.crypto()->getListCryptObjects(kind, s.input.byte());
}

void hash(Session& s) {
    libapdu::IAppCrypto& crypto = *s.token.crypto();
    crypto.startHash(small(s.input, 5));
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
    const u8 parameter = small(s.input, 4);
    s.token.crypto()->genAgreementKey(peer, value, key, parameter, s.input.flag());
}

const hostile::Registration GENERATE(GOST2, "keys generate", generate);
const hostile::Registration REMOVE(GOST2, "keys remove", remove);
const hostile::Registration PUBLIC_KEY(GOST2, "keys public key", publicKey);
const hostile::Registration OBJECTS(GOST2, "keys objects", objects);
const hostile::Registration HASH(GOST2, "keys hash", hash);
const hostile::Registration SIGN(GOST2, "keys sign", sign);
const hostile::Registration AGREE(GOST2, "keys agree", agree);

}  // namespace

/*
 * Builds the card side's triple-DES, MAC, padding, digest and random helpers on top of OpenSSL.
 * `tdesCbc` serves both directions through the EVP interface. `retailMac` instead runs single-DES
 * ECB steps itself, since it needs a different key per stage. Key schedules and temporary key
 * blocks are wiped with `OPENSSL_cleanse` once used.
 */
#include "cards/sm_card_crypto.h"

#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace simcards {

using libapdu::bytes;

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bytes tdesCbc(const bytes& key, const bytes& iv, const bytes& data, int encrypt) {
    // The key length alone chooses the cipher: 16 bytes gives two-key EDE, 24 bytes three-key EDE;
    // any other length ends in the invalid-argument throw below.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_des_ede_cbc()
                               : key.size() == 24 ? EVP_des_ede3_cbc()
                                                  : nullptr;
    if (!cipher) throw std::invalid_argument("card: triple-DES key of a wrong length");
    if (!iv.empty() && iv.size() != 8) throw std::invalid_argument("card: IV of a wrong length");
    if (data.size() % 8 != 0) throw std::invalid_argument("card: data not in whole blocks");
    const unsigned char zero[8] = {0};
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    // The buffer gets one spare block for EVP. With padding off, `Final` adds nothing, so the
    // resize leaves exactly `data.size()` bytes.
    bytes out(data.size() + 8);
    int written = 0;
    int last = 0;
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.empty() ? zero : iv.data(),
                          encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
        throw std::runtime_error("card: triple-DES CBC failed");
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// Copies one 8-byte part of a longer key into a DES block. The unchecked call enforces no parity
// and rejects no weak keys. The temporary block is wiped afterwards.
void loadDesKey(const unsigned char* part, DES_key_schedule* schedule) {
    DES_cblock block;
    for (int i = 0; i < 8; ++i) block[i] = part[i];
    DES_set_key_unchecked(&block, schedule);
    OPENSSL_cleanse(block, sizeof block);
}

bytes digest(const EVP_MD* type, const bytes& data) {
    // The buffer is sized for the largest digest, then trimmed to the reported length: 20 bytes
    // for SHA-1, 16 for MD5.
    bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, type, nullptr) != 1)
        throw std::runtime_error("card: digest failed");
    out.resize(length);
    return out;
}

}  // namespace

bytes sha1(const bytes& data) { return digest(EVP_sha1(), data); }

bytes md5(const bytes& data) { return digest(EVP_md5(), data); }

bytes tdesCbcEncrypt(const bytes& key, const bytes& iv, const bytes& data) {
    return tdesCbc(key, iv, data, 1);
}

bytes tdesCbcDecrypt(const bytes& key, const bytes& iv, const bytes& data) {
    return tdesCbc(key, iv, data, 0);
}

// At least one byte is always added: 3 bytes become 3 + 80 + four zeros = 8, and 8 bytes become
// 16.
bytes padMethod2(const bytes& data) {
    bytes out = data;
    out.push_back(0x80);
    while (out.size() % 8 != 0) out.push_back(0x00);
    return out;
}

bool unpadMethod2(const bytes& padded, bytes& plain) {
    // Scanning stops at the start of the last block, so zeros in earlier blocks are never taken as
    // padding.
    if (padded.empty() || padded.size() % 8 != 0) return false;
    std::size_t end = padded.size();
    // Only the last block can hold padding.
    const std::size_t lowest = padded.size() - 8;
    while (end > lowest && padded[end - 1] == 0x00) --end;
    // `end == lowest` means the last block was all zeros. For example, 41 80 00 00 00 00 00 00
    // stops at end 2, finds 80 and yields the plain data 41.
    if (end == lowest || padded[end - 1] != 0x80) return false;
    plain.assign(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(end - 1));
    return true;
}

// Empty data stays empty, and data already in whole blocks comes back unchanged.
bytes padZeros(const bytes& data) {
    bytes out = data;
    while (out.size() % 8 != 0) out.push_back(0x00);
    return out;
}

bytes tdesCbcMac(const bytes& key, const bytes& data) {
    // The empty IV means a zero IV; only the last 8-byte block of the chain is kept as the MAC.
    const bytes chain = tdesCbcEncrypt(key, {}, padMethod2(data));
    return bytes(chain.end() - 8, chain.end());
}

bytes retailMac(const bytes& key, const bytes& blocks) {
    // The lengths are checked first because `loadDesKey` reads 8 raw bytes at offsets up to 16.
    if (key.size() != 16 && key.size() != 24)
        throw std::invalid_argument("card: retail MAC key of a wrong length");
    if (blocks.empty() || blocks.size() % 8 != 0)
        throw std::invalid_argument("card: retail MAC input not in whole blocks");
    DES_key_schedule k1, k2, k3;
    loadDesKey(key.data(), &k1);
    loadDesKey(key.data() + 8, &k2);
    // For a 16-byte key the third stage reuses the first eight bytes, so K3 equals K1.
    loadDesKey(key.data() + (key.size() == 24 ? 16 : 0), &k3);
    DES_cblock chain = {0};
    // Plain CBC under K1 alone, from a zero chain; only the final block gets the K2 and K3 stages.
    for (std::size_t at = 0; at < blocks.size(); at += 8) {
        for (int i = 0; i < 8; ++i) chain[i] ^= blocks[at + static_cast<std::size_t>(i)];
        DES_ecb_encrypt(&chain, &chain, &k1, DES_ENCRYPT);
    }
    DES_ecb_encrypt(&chain, &chain, &k2, DES_DECRYPT);
    DES_ecb_encrypt(&chain, &chain, &k3, DES_ENCRYPT);
    bytes mac(chain, chain + 8);
    OPENSSL_cleanse(&k1, sizeof k1);
    OPENSSL_cleanse(&k2, sizeof k2);
    OPENSSL_cleanse(&k3, sizeof k3);
    return mac;
}

bytes randomBytes(std::size_t n) {
    bytes out(n);
    // With `n` zero, `RAND_bytes` is not called and an empty vector is returned.
    if (n != 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("card: no random bytes");
    return out;
}

void cleanse(bytes& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

bool sameMac(const bytes& a, const bytes& b) {
    // Only the byte comparison runs in constant time; differing lengths return false at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace simcards

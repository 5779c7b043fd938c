/*
 * Holds numbered key pairs and a running hash state, and answers the Gost2 key, hash and agreement
 * commands from them. keys, hash and agree dispatch on P1 and P2 to private handlers, which check
 * the data layout, look pairs up in the number-ordered map and answer with a status word or a
 * digest-derived value. The hash state spans calls: selecting (P1 30) must come before feeding
 * (40) and finishing (50), and finishing clears it.
 */
#include "cards/gost2_key_store.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

constexpr libapdu::u16 BAD_DATA = 0x6700;
constexpr libapdu::u16 REFUSED = 0x6705;
constexpr libapdu::u16 NOT_FOUND = 0x6A82;
constexpr libapdu::u16 FULL = 0x6A84;
constexpr libapdu::u16 BAD_PARAMETERS = 0x6A86;

constexpr std::size_t SECRET = 32;
constexpr std::size_t PUBLIC_KEY = 64;
constexpr std::size_t HASH = 32;
constexpr std::size_t PEER_VALUE = 8;
// The longest list of every kind holds 85 entries.
constexpr std::size_t LIST_ENTRIES = 85;

// The buffer is sized for the largest digest, then trimmed to the length the digest reports: 32
// bytes for SHA-256, 64 for SHA-512.
bytes sha(const EVP_MD* md, const bytes& data) {
    bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1)
        throw std::runtime_error("card: digest failed");
    out.resize(length);
    return out;
}

bytes joined(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

Gost2KeyStore::~Gost2KeyStore() {
    for (auto& entry : m_pairs) cleanse(entry.second.secret);
}

const Gost2KeyStore::Pair* Gost2KeyStore::find(u8 number) const {
    const auto found = m_pairs.find(number);
    return found == m_pairs.end() ? nullptr : &found->second;
}

bytes Gost2KeyStore::publicKey(u8 number) const {
    const Pair* pair = find(number);
    // Each derived value starts with its own tag byte (0x50, 0x53, 0x41), so a public key, a
    // signature and an agreement over one secret never digest the same input; a missing pair
    // yields empty bytes.
    return pair ? sha(EVP_sha512(), joined({{0x50}, pair->secret})) : bytes();
}

bytes Gost2KeyStore::signature(u8 number, const bytes& extra, const bytes& hash) const {
    const Pair* pair = find(number);
    return pair ? sha(EVP_sha512(), joined({{0x53}, pair->secret, extra, hash})) : bytes();
}

bytes Gost2KeyStore::agreement(u8 number, const bytes& peer, const bytes& value) const {
    const Pair* pair = find(number);
    return pair ? sha(EVP_sha512(), joined({{0x41}, pair->secret, peer, value})) : bytes();
}

bytes Gost2KeyStore::digest(u8 selector, const bytes& data) {
    // Any selector other than 3 takes SHA-256, including 0; hash() only ever stores 1 to 3.
    return sha(selector == 3 ? EVP_sha512() : EVP_sha256(), data);
}

Response Gost2KeyStore::keys(const Command& c, bool verified) {
    if (c.p2 != 0x00) return status(BAD_PARAMETERS);
    switch (c.p1) {
        case 0x10:
            return list(c);
        case 0x50:
            return verified ? generate(c) : status(REFUSED);
        case 0x60:
            return verified ? remove(c) : status(REFUSED);
        case 0x70:
            return publicKeyOf(c);
        default:
            return status(BAD_PARAMETERS);
    }
}

Response Gost2KeyStore::generate(const Command& c) {
    // The data is a parameter set (1 or 2), 01, then 0 for a signature pair or 1 for an exchange
    // pair; for example 02 01 01 makes an exchange pair on set 2.
    if (c.data.size() != 3 || (c.data[0] != 1 && c.data[0] != 2) || c.data[1] != 0x01 ||
        c.data[2] > 1)
        return status(BAD_DATA);
    if (m_pairs.size() >= LIST_ENTRIES) return status(FULL);
    // The lowest free number from 1 is taken. With fewer than 85 pairs, some number up to 0xFF is
    // always free, so the FULL after the loop is not reached.
    for (unsigned number = 1; number <= 0xFF; ++number) {
        if (m_pairs.count(static_cast<u8>(number))) continue;
        Pair& pair = m_pairs[static_cast<u8>(number)];
        pair.parameter = c.data[0];
        pair.kind = c.data[2] ? EXCHANGE_PAIR : SIGNATURE_PAIR;
        pair.secret = randomBytes(SECRET);
        return ok({static_cast<u8>(number)});
    }
    return status(FULL);
}

Response Gost2KeyStore::remove(const Command& c) {
    if (c.data.size() != 2) return status(BAD_DATA);
    const auto found = m_pairs.find(c.data[1]);
    // The data is the kind, then the key number; the kind must match the pair's own, so 03 05
    // fails when pair 5 is an exchange pair.
    if (found == m_pairs.end() || found->second.kind != c.data[0]) return status(NOT_FOUND);
    cleanse(found->second.secret);
    m_pairs.erase(found);
    return ok();
}

Response Gost2KeyStore::publicKeyOf(const Command& c) {
    if (c.data.size() != 2) return status(BAD_DATA);
    const u8 kind = c.data[0];
    const Pair* pair = find(c.data[1]);
    if (!pair || (kind != 1 && kind != pair->kind)) return status(NOT_FOUND);
    return ok(publicKey(c.data[1]));
}

Response Gost2KeyStore::list(const Command& c) {
    if (c.data.size() != 2 || c.data[0] < 1 || c.data[0] > 4 || c.data[1] == 0)
        return status(BAD_DATA);
    const u8 kind = c.data[0];
    bytes out;
    // The map is ordered by key number, so the list runs upward from the start number; kind 2
    // matches no pair and gives empty data.
    for (auto at = m_pairs.lower_bound(c.data[1]); at != m_pairs.end(); ++at) {
        const Pair& pair = at->second;
        if (kind == 1)
            out.insert(out.end(), {at->first, pair.parameter, pair.kind});
        else if (kind == pair.kind)
            out.insert(out.end(), {at->first, pair.parameter, 0x00, 0x00});
    }
    return ok(out);
}

Response Gost2KeyStore::hash(const Command& c, bool verified) {
    switch (c.p1) {
        case 0x30:
            // The selector goes in P2 with no data; selecting again discards whatever was fed
            // before.
            if (c.p2 < 1 || c.p2 > 3 || !c.data.empty()) return status(BAD_DATA);
            m_hashSelector = c.p2;
            m_hashed.clear();
            return ok();
        case 0x40:
            if (m_hashSelector == 0) return status(REFUSED);
            if (c.data.empty()) return status(BAD_DATA);
            m_hashed.insert(m_hashed.end(), c.data.begin(), c.data.end());
            return ok();
        case 0x50: {
            if (m_hashSelector == 0) return status(REFUSED);
            const bytes value = digest(m_hashSelector, m_hashed);
            // Finishing ends the hash, so another digest needs a new select.
            m_hashSelector = 0;
            m_hashed.clear();
            return ok(value);
        }
        case 0x10:
            if (c.p2 != 0x01) return status(BAD_PARAMETERS);
            return verified ? sign(c) : status(REFUSED);
        default:
            return status(BAD_PARAMETERS);
    }
}

Response Gost2KeyStore::sign(const Command& c) {
    // Key number, extra length n, n extra bytes, the 32-byte hash.
    if (c.data.size() < 2 || c.data.size() != 2 + c.data[1] + HASH) return status(BAD_DATA);
    if (!find(c.data[0])) return status(NOT_FOUND);
    const auto extra = c.data.begin() + 2;
    const auto hash = extra + c.data[1];
    return ok(signature(c.data[0], bytes(extra, hash), bytes(hash, c.data.end())));
}

Response Gost2KeyStore::agree(const Command& c, bool verified) {
    if (c.p1 != 0x10 || c.p2 != 0x04) return status(BAD_PARAMETERS);
    if (!verified) return status(REFUSED);
    // Key number, parameter set, 01, the peer's public key, the 8-byte value.
    if (c.data.size() != 3 + PUBLIC_KEY + PEER_VALUE || c.data[2] != 0x01) return status(BAD_DATA);
    const Pair* pair = find(c.data[0]);
    if (!pair) return status(NOT_FOUND);
    if (pair->parameter != c.data[1]) return status(BAD_DATA);
    const auto peer = c.data.begin() + 3;
    const auto value = peer + PUBLIC_KEY;
    return ok(agreement(c.data[0], bytes(peer, value), bytes(value, c.data.end())));
}

}  // namespace simcards

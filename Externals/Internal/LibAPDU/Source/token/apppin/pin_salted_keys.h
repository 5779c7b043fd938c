// Steps the Java, Minsa and Velt PIN facets share. Their cards never see a PIN: the host
// derives triple-DES keys from it (by MD5, or by PKCS#12 with the card's salt) into the
// packing facet's slots, where the diversifier of a salted key is its slot number; it answers
// the card's challenge with a MAC under one of them; and a FIPS PIN change takes the new
// PIN's keys, and those of a secret nobody keeps, out of the slots.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "libapdu.internal.h"

namespace libapdu {

// Keys taken out of the slots; no copy outlives the list.
class CSlotKeys {
public:
    CSlotKeys() {}
    ~CSlotKeys() { clear(); }
    CSlotKeys(const CSlotKeys&) = delete;
    CSlotKeys& operator=(const CSlotKeys&) = delete;

    // Replaces the list with copies of the slots' keys, in the order given; an empty slot
    // raises 0x6900.
    void take(IAppPack& pack, std::initializer_list<std::size_t> slots);
    void clear();
    const bytes& operator[](std::size_t i) const { return m_keys[i]; }
    std::size_t size() const { return m_keys.size(); }

private:
    std::vector<bytes> m_keys;
};

// A PKCS#12 key derivation of the crypto API: (diversifier, secret, salt, 24-byte output).
typedef void (*SaltedDerivation)(std::int32_t, const u8*, unsigned long long, const u8*,
                                 unsigned long long, u8*, unsigned long long);

// The 24-byte MD5-based key of a PIN alone.
bytes pinMd5Key(const bytes& pin);
// Fills each slot with the key of `secret` and the 20-byte salt whose diversifier is the
// slot's number.
void setSaltedKeys(IAppPack& pack, SaltedDerivation derive, const bytes& secret,
                   const bytes& salt, std::initializer_list<std::size_t> slots);
// The 8-byte triple-DES MAC of the card's challenge under a 24-byte key.
bytes challengeMac(const bytes& challenge, const bytes& key);

// Empties the key table and the copy of it that `takeKeysAside` put aside, wiping both: no
// session key outlives a logout.
void forgetSessionKeys(IAppPack& pack);
// The keys `derive` puts into the slots, taken while the table keeps what it held: the
// table is put aside and restored afterwards. When `derive` or a slot fails, nothing is
// restored and the table is left empty.
void takeKeysAside(IAppPack& pack, const std::function<void()>& derive,
                   std::initializer_list<std::size_t> slots, CSlotKeys& out);
// The keys `derive` makes in the slots from 20 fresh random bytes that are then forgotten.
void takeUnknownSecretKeys(IAppPack& pack, const std::function<void(const bytes&)>& derive,
                           std::initializer_list<std::size_t> slots, CSlotKeys& out);

}  // namespace libapdu

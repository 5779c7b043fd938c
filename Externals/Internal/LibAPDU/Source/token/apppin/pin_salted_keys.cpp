/*
 * Implements the key steps the PIN facets share. Keys are derived from a PIN or secret into the
 * packing facet's slots, then copied out into a CSlotKeys, which wipes its copies when it is
 * cleared or destroyed. takeKeysAside saves the slot table before a derivation overwrites it, then
 * restores it. forgetSessionKeys empties both the table and its saved copy.
 */
#include "apppin/pin_salted_keys.h"

#include "apppack/pack_secrets.h"
#include "crypto_sm.h"

namespace libapdu {

namespace {
const std::size_t KEY_LENGTH = 24;
const std::size_t MAC_LENGTH = 8;
const std::size_t SECRET_LENGTH = 20;
}  // namespace

void CSlotKeys::take(IAppPack& pack, std::initializer_list<std::size_t> slots) {
    // Earlier keys are wiped first, so one list never mixes two derivations.
    clear();
    for (std::size_t slot : slots) m_keys.push_back(pack.keyGet(slot));
}

void CSlotKeys::clear() {
    for (bytes& key : m_keys) wipe(key);
    m_keys.clear();
}

bytes pinMd5Key(const bytes& pin) {
    bytes key(KEY_LENGTH, 0);
    crypto_halvik_md5_24(pin.data(), pin.size(), nullptr, 0, key.data(), key.size());
    return key;
}

void setSaltedKeys(IAppPack& pack, SaltedDerivation derive, const bytes& secret,
                   const bytes& salt, std::initializer_list<std::size_t> slots) {
    bytes key;
    CWipeGuard wiped(key);
    for (std::size_t slot : slots) {
        // The buffer is resized every round so each derivation writes into exactly 24 bytes; the
        // single guard wipes the last key when the function exits.
        key.assign(KEY_LENGTH, 0);
        derive(static_cast<std::int32_t>(slot), secret.data(), secret.size(), salt.data(),
               salt.size(), key.data(), key.size());
        pack.keySet(slot, key);
    }
}

bytes challengeMac(const bytes& challenge, const bytes& key) {
    bytes mac(MAC_LENGTH, 0);
    crypto_halvik_des3_mac(challenge.data(), challenge.size(), key.data(), key.size(),
                           mac.data(), mac.size());
    return mac;
}

void forgetSessionKeys(IAppPack& pack) {
    pack.keyClear();
    // Saving the emptied table is what wipes the saved one.
    pack.keySave();
}

void takeKeysAside(IAppPack& pack, const std::function<void()>& derive,
                   std::initializer_list<std::size_t> slots, CSlotKeys& out) {
    // Must come before derive, which may overwrite or clear the very slots whose session
    // keyRestore brings back.
    pack.keySave();
    try {
        derive();
        out.take(pack, slots);
    } catch (...) {
        // No key of the failed derivation stays behind, and the saved session is not
        // brought back for commands that were never meant to follow.
        forgetSessionKeys(pack);
        throw;
    }
    pack.keyRestore();
}

void takeUnknownSecretKeys(IAppPack& pack, const std::function<void(const bytes&)>& derive,
                           std::initializer_list<std::size_t> slots, CSlotKeys& out) {
    // The guard wipes the random secret on return or throw, so only the keys derived from it
    // survive.
    bytes secret(SECRET_LENGTH, 0);
    CWipeGuard wiped(secret);
    crypto_random(secret.data(), secret.size());
    derive(secret);
    out.take(pack, slots);
}

}  // namespace libapdu

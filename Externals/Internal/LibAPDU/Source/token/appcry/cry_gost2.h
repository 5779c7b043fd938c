// Key-object facet of the Gost2 family. The card keeps numbered key pairs and does all the
// cryptography: generation and removal of key pairs, the public key and the object lists,
// hashing in three steps, signing a hash and key agreement. The facet builds each command,
// checks its arguments (0x6B00 before anything is sent) and the length of each answer
// (0x6281), and keeps nothing between calls.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryGost2 : public CCryCommon {
public:
    explicit CCryGost2(IApplet* applet);

    // A key pair with parameter set 1 or 2; the flag makes it a key-exchange pair. Gives
    // the new key's number.
    u8 genKeyPair(const u8& parameter, bool flag) override;
    // Key number 1 to 255, kind 3 or 4.
    void removeKeyPair(const u8& key, u8 kind) override;
    // The 64-byte public key of kind 1, 3 or 4.
    bytes getPublicKey(const u8& kind, const u8& key) override;
    // The card's list of objects of kind 1 to 4 from that key on, as the card gives it.
    bytes getListCryptObjects(const u8& kind, const u8& key) override;
    // A hash on the card: started with selector 1, 2 or 3, fed 1 to 255 bytes at a time,
    // finished with its 32- or 64-byte value. The card keeps track of the steps.
    void startHash(const u8& selector) override;
    void continueHash(const bytes& data) override;
    bytes finishHash() override;
    // The 64-byte signature of a 32-byte hash; the extra data is empty or 6 to 32 bytes.
    bytes signUseHashData(const u8& key, const bytes& extra, const bytes& hash) override;
    // 32 bytes agreed from the key and the peer's 64-byte public key with an 8-byte value;
    // parameter set 0 takes the key's own from the card's list.
    bytes genAgreementKey(const bytes& peer, const bytes& value, const u8& key,
                          const u8& parameter, bool flag) override;

private:
    // Sends, judges the status word and gives the answer's data.
    bytes exchange(const bytes& command, std::size_t expected);
};

}  // namespace libapdu

// Key-object facet of the Vuvizoduv family. Key objects sit in two fixed directories and are
// known by their FIDs alone: private key objects 02xx in PATH_PKCS_PRIVATE, each with a key
// file that its object number names, and public objects 84xx in PATH_PKCS_PUBLIC, among them
// the certificate objects of the private keys. A certificate is no file of its own: it is
// the value of record 00 11 of its object's attribute file.
//
// The facet lists and selects key objects, imports an RSA key pair into a new key file
// under secure messaging, has the card generate one, and deciphers and signs with a key on
// the card by command chaining. It reaches the file system through its applet at each use.
#pragma once

#include "appcry/cry_common.h"
#include "appcry/key_on_card.h"

namespace libapdu {

extern const path PATH_PKCS_PRIVATE;
extern const path PATH_PKCS_PUBLIC;

// The value of the first record with tag 00 11 in an attribute file: a 7-byte header, then
// records of a two-byte tag, one byte, a two-byte length and the value, each possibly
// followed by padding bytes FF. Empty when no record carries the tag; a record that runs
// past the end of the file carries nothing.
bytes GetValueFromAtributeFile(bytes file);

class CCryVuvizoduv : public CCryCommon, public ICardMemory {
public:
    explicit CCryVuvizoduv(IApplet* applet);

    // The provider record of 0x1001 (RSA); any other identifier raises 0xFACE.
    CCryptoProvider provider(u16 id) override;
    // The private key objects, then the public objects whose object number has bit 6 set,
    // each in the card's order; the kind is not used.
    std::vector<path> list(u16 kind) override;
    // Makes the key object at the path current, reading what the card tells of it. 0x6A82
    // for a path that names neither a private key object nor a public object; an error
    // leaves the earlier object current.
    void select(path p) override;
    CCryptoInfo info() override;
    // Imports the key pair into a new key file `fid` of the directory the caller selected,
    // under secure messaging. 0x6900 for a reserved FID or a key that is not 1024 or 2048
    // bits, before anything is sent.
    void create(u16 fid, CCryptoInfo key) override;
    // Has the card generate a key pair under the key reference; gives 0.
    u8 genKeyPair(const u8& reference, bool flag) override;
    bytes encrypt(const bytes& data) override;
    // Deciphers with the key file that the select of a private key object left current,
    // selected again where anything of the token selected since.
    bytes decrypt(const bytes& data) override;
    // Signs the data with key number k, which names its object and its key file.
    bytes signUseHashData(const u8& k, const bytes& extra, const bytes& data) override;

    // What the card told of the selected key object, and the card's selection of its key
    // file, go; the object's path stays, and the next operation that needs either selects
    // the object again. An import or generation that follows puts the card back in the
    // directory the caller selected through the file system.
    void forgetCard() override;

protected:
    CCryptoProvider providerInfo;
    CCryptoInfo current;
    // forgetCard came after the last select.
    bool selectAgain = false;
    // The key file the last select of a private key object left current.
    CKeyOnCard keyOnCard;

private:
    // After forgetCard, the object the caller selected is selected again.
    void selectAgainIfForgotten();
    // Where the card may have left the file system's selection, it is made again before a
    // command that acts in the card's current directory.
    void standInCallersDirectory();
    CCryptoInfo privateKeyObject(const path& p);
    CCryptoInfo publicObject(const path& p);
    // The certificate of an attribute file the file system has selected, and its modulus.
    void readCertificate(CCryptoInfo& record);
    // Sends through the packing facet's chaining and judges the status word.
    bytes chained(const bytes& command);
};

}  // namespace libapdu

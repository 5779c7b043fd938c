// The container finders of Velt tokens.
//
// Outside FIPS mode a token keeps its RSA keys and certificates in four places of its
// application directory 3F00/6666: one file per certificate in CERT_PATH; in CAPI_PATH one
// small file per key, naming its key number, and the name file ECEC that ties key files to
// container identifiers; the key-size table RSA11_PATH/1001; and a second set of key files
// 05xx in LKEYS_PATH, whose key number follows from the FID. A key's path ends with its key
// number, from which the facet takes the card's key reference.
//
// In FIPS mode the token keeps them as objects in the object directory 3F00/6666/5000/0220,
// the layout of Java tokens, with attribute fields of its own.
//
// Neither search fails on the card's account: what cannot be read is left out or left
// without an identifier, and a certificate whose modulus cannot be read takes no part in
// the containers.
#pragma once

#include "appcry/cry_object_finder.h"

namespace libapdu {

extern const path RSA11_PATH;
extern const path CERT_PATH;
extern const path CAPI_PATH;
extern const path LKEYS_PATH;

// A certificate file: two bytes not read, the certificate's length plus 4 (little-endian,
// taken modulo 65536), the certificate, then a trailer: 6 bytes not read, text up to and
// including a 00 byte, then the container identifier up to the next 00 byte or the end. A
// trailer shorter than 6 bytes stores no identifier: the FID's low byte stands for it. False,
// with nothing set, for a file shorter than its header or than the certificate it announces.
bool readVeltCertificateFile(const bytes& file, u16 fid, bytes& certificate, bytes& objectId);

// The key length in bytes that entry k of the key-size table gives: the little-endian word
// at 2k, its low byte counted in bytes, or in units of 8 bytes when bit 14 is set. 0 (no key
// under that number) for an entry past the end of the table.
u16 veltKeyLength(const bytes& table, u8 k);

// The identifier the name file gives the CAPI key file `fid`: a container is written "=",
// its identifier, then "&" and the FID in four lower-case hexadecimal digits for each of its
// key files. The text between the first reference to the FID and the last "=" before it,
// cut at its first "&". 0x6A82 when the FID is not referred to, 0x6281 with no "=" before.
bytes veltContainerName(const bytes& names, u16 fid);

// The finder of a token outside FIPS mode, over its four places.
class CVelt4Finder : public CCryFinder {
public:
    explicit CVelt4Finder(CAdapter facets);

protected:
    void getcerts() override;
    void getkeys() override;

private:
    // The first pass: key files 1xxx and 2xxx of CAPI_PATH, named by the name file. False
    // when the directory cannot be listed, which ends the search for keys.
    bool capiKeys(const bytes& names, const bytes& sizes);
    // The second pass: key files 05xx of LKEYS_PATH.
    void objectStoreKeys(const bytes& sizes);
    // A key record of the path, with the user's PIN reference.
    CCryptoInfo keyRecord(path p);
};

// The finder of a token in FIPS mode: the object directory's search with fields of a lead
// byte, a length byte and a value; a certificate's identifier is its file's second field
// after one leading byte, a key's the fifth after the header; every key 1024 bits.
class CVelt4FipsFinder : public CCryObjectFinder<VELT4FIPS_OBJECT_LAYOUT> {
public:
    explicit CVelt4FipsFinder(CAdapter facets) : CCryObjectFinder(facets) {}
};

}  // namespace libapdu

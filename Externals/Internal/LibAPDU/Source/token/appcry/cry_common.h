// Common base of the key-object facets of every family, the base of the container finders
// that the RSA families share, and the two RSA helpers those families use: the check of a
// block to decipher and the reader of a certificate's modulus.
#pragma once

#include <vector>

#include "facet_base.h"

namespace libapdu {

class CCryCommon : public IAppCrypto, public CFacetBase {
protected:
    explicit CCryCommon(IApplet* applet) : CFacetBase(applet) {}

    // The low byte of the last FID of the PIN facet's user path.
    u8 pinUser();
    // The information facet's answer, asked at every call.
    bool isFips() { return applet()->info()->isFips(); }
};

// Pairs the certificates and keys that a family's subclass collects into containers: one
// per key and certificate with equal identifiers, then one per lone key, then one per lone
// certificate. A certificate whose modulus cannot be read takes no part. A subclass's
// constructor stores the adapter, then runs getcerts, getkeys and unite; the finder lives
// for that one search.
class CCryFinder {
public:
    CCryFinder() {}
    virtual ~CCryFinder() {}
    CCryFinder(const CCryFinder&) = delete;
    CCryFinder& operator=(const CCryFinder&) = delete;

    // The containers, in the order unite made them.
    std::vector<CCryptoInfo> containers() const { return united; }

protected:
    virtual void getcerts() = 0;
    virtual void getkeys() = 0;
    // Fills `united` from `certs` and `keys`, leaving out every certificate whose modulus
    // cannot be read.
    void unite();
    // The user PIN reference, from the adapter's PIN facet.
    u8 pinUser();
    // The FIDs of a directory's children of a kind (1 files, 2 directories), in the card's
    // order. False, with none, when the directory cannot be selected or listed.
    bool childrenOf(const path& dir, u8 kind, std::vector<u16>& fids);

    std::vector<CCryptoInfo> certs;
    std::vector<CCryptoInfo> keys;
    std::vector<CCryptoInfo> united;
    // The facets of one search, taken from the applet as the search starts.
    CAdapter adapter;
};

// Whether `data` is a block that the RSA key of `modulus` can take: exactly as long as the
// modulus and, read as a big-endian number, below it.
bool isValidDataForRSA(const bytes& modulus, const bytes& data);

// The RSA modulus of a DER-encoded X.509 certificate, without the leading 00 bytes of its
// INTEGER (the one that keeps a modulus with its top bit set positive, and any padding). A
// certificate that is not shaped so raises 0x6281.
bytes extractPublicKeyFromCert(const bytes& certificate);

}  // namespace libapdu

#include "appcry/cry_common.h"

#include <algorithm>

#include "libapdu.helper.h"
#include "tlv.h"

namespace libapdu {

namespace {

const u32 SEQUENCE = 0x30;
const u32 INTEGER = 0x02;
const u32 BIT_STRING = 0x03;
// The subject public-key information is the fifth SEQUENCE of the to-be-signed part, after
// the signature algorithm, the issuer, the validity and the subject.
const int SEQUENCES_BEFORE_KEY = 4;

// The modulus INTEGER's value as a number: DER puts a 00 in front of a modulus whose top
// bit is set, and an encoder may pad with more; none of those zeros is part of it.
bytes unsignedValue(const CBERTLV& integer) {
    if (integer.size() == 0) throw 0;
    const u8* first = integer.begin();
    while (first + 1 < integer.end() && first[0] == 0x00) ++first;
    return bytes(first, integer.end());
}

CCryptoInfo containerOfKey(const CCryptoInfo& key) {
    CCryptoInfo c;
    c.providerId = key.providerId;
    c.keyLength = key.keyLength;
    c.pinRef = key.pinRef;
    c.objectId = key.objectId;
    c.usage = key.usage;
    c.path = key.path;
    // Stands for the private key that stays on the card; facets test it for emptiness.
    c.privateKey.assign(key.keyLength, 0x00);
    return c;
}

}  // namespace

u8 CCryCommon::pinUser() { return PinExtractAccess(applet()->pin()->pathUser()); }

u8 CCryFinder::pinUser() { return PinExtractAccess(adapter.pin->pathUser()); }

bool CCryFinder::childrenOf(const path& dir, u8 kind, std::vector<u16>& fids) {
    fids.clear();
    try {
        adapter.fs->select(dir);
        fids = adapter.fs->list(kind);
        return true;
    } catch (const IException&) {
        return false;
    }
}

void CCryFinder::unite() {
    // A certificate whose modulus cannot be read (another algorithm's key, an empty or
    // damaged file) is left out: its key then stands alone, and one foreign object hides
    // none of the others.
    std::vector<const CCryptoInfo*> readable;
    std::vector<bytes> moduli;
    for (const CCryptoInfo& cert : certs) {
        try {
            moduli.push_back(extractPublicKeyFromCert(cert.certificate));
            readable.push_back(&cert);
        } catch (const IException&) {
        }
    }

    std::vector<bool> certUsed(readable.size(), false);
    std::vector<bool> keyUsed(keys.size(), false);

    // Every equal pair makes a container: a key may go with several certificates and a
    // certificate with several keys.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        for (std::size_t c = 0; c < readable.size(); ++c) {
            if (keys[k].objectId != readable[c]->objectId) continue;
            keyUsed[k] = true;
            certUsed[c] = true;
            CCryptoInfo pair = containerOfKey(keys[k]);
            pair.certificate = readable[c]->certificate;
            pair.certModulus = moduli[c];
            united.push_back(std::move(pair));
        }
    }
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!keyUsed[k]) united.push_back(containerOfKey(keys[k]));
    for (std::size_t c = 0; c < readable.size(); ++c) {
        if (certUsed[c]) continue;
        const CCryptoInfo& cert = *readable[c];
        CCryptoInfo lone;
        lone.providerId = cert.providerId;
        lone.objectId = cert.objectId;
        lone.usage = cert.usage;
        lone.path = cert.path;
        lone.certificate = cert.certificate;
        lone.certModulus = moduli[c];
        lone.keyLength = static_cast<u16>(lone.certModulus.size());
        lone.pinRef = 0;
        united.push_back(std::move(lone));
    }
}

bool isValidDataForRSA(const bytes& modulus, const bytes& data) {
    if (data.empty() || data.size() != modulus.size()) return false;
    return std::lexicographical_compare(data.begin(), data.end(), modulus.begin(), modulus.end());
}

bytes extractPublicKeyFromCert(const bytes& certificate) {
    try {
        const CBERTLV root(certificate.data(), certificate.size());
        const CBERTLV signedCertificate = root.getChild(SEQUENCE);
        const CBERTLV toBeSigned = signedCertificate.getChild(SEQUENCE);
        CBERTLV element = toBeSigned.getChild(SEQUENCE);
        for (int i = 0; i < SEQUENCES_BEFORE_KEY; ++i) {
            const CBERTLV previous = element;
            element = toBeSigned.getChild(SEQUENCE, &previous);
        }
        const CBERTLV bitString = element.getChild(BIT_STRING);
        // The first byte counts the unused bits; the key's own DER follows it.
        if (bitString.size() == 0) throw 0;
        const CBERTLV publicKey(bitString.begin() + 1, bitString.size() - 1);
        return unsignedValue(publicKey.getChild(SEQUENCE).getChild(INTEGER));
    } catch (...) {
        // A missing or malformed element, or no memory for the copy: no modulus to give.
    }
    Raise(0x6281);
}

}  // namespace libapdu

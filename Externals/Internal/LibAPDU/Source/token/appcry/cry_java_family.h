// Key-object facet shared by the Java and Minsa applets. The token's RSA keys and
// certificates sit in its object directory; the facet reads them once, through the family's
// finder, as a list of containers, and works from that list afterwards. Selecting a key
// object selects it on the card and asks the card for its length (and, on Java, its public
// exponent); deciphering uses whatever key object the card has selected, under secure
// messaging on a FIPS token.
//
// The two applets differ in their instruction bytes, in the exponent read and in the checks
// that the Minsa facet makes before it deciphers; one template serves both over a table of
// those differences.
#pragma once

#include <vector>

#include "appcry/cry_object_finder.h"
#include "appcry/key_on_card.h"

namespace libapdu {

struct JavaCryCommands {
    u8 keyInfoIns;
    // 0: the facet does not read the public exponent.
    u8 exponentIns;
    u8 decipherIns;
    // The block must suit the selected container's certificate and the container must hold
    // a private key before anything is sent.
    bool checkBlock;
};

extern const JavaCryCommands JAVA_CRY_COMMANDS;
extern const JavaCryCommands MINSA_CRY_COMMANDS;

template <const JavaCryCommands& Commands, typename Finder>
class CCryJavaFamily : public CCryCommon, public ICardMemory {
public:
    explicit CCryJavaFamily(IApplet* applet);

    // Reads the container list; the first search that comes through is kept until the card
    // is forgotten.
    void init();
    // The provider record of 0x1001 (RSA); any other identifier raises 0xFACE.
    CCryptoProvider provider(u16 id) override;
    // One path per container; the kind is not used.
    std::vector<path> list(u16 kind) override;
    // Makes the container with this path current; 0x6A82 when there is none.
    void select(path p) override;
    CCryptoInfo info() override { return current; }
    bytes encrypt(const bytes& data) override;
    // One block deciphered by the key object the card has selected. Once the card is
    // forgotten, refused (0x6A82, nothing sent) until the next select: the object the card
    // has selected may be another party's. Where anything of the token selected since (the
    // file system, the FIPS flag read), the key object is selected again first.
    bytes decrypt(const bytes& data) override;
    // The container list is read again when next needed, and no container is selected.
    void forgetCard() override;

protected:
    CCryptoProvider providerInfo;
    CCryptoInfo current;
    std::vector<CCryptoInfo> containers;
    bool inited = false;
    // Forgotten since the last successful select: the card's key object is unknown.
    bool keyForgotten = false;
    // The key object the last select put the card on; none after the select of another kind
    // of object.
    CKeyOnCard keyOnCard;

private:
    // Selects the key object on the card and reads what the card tells of it.
    void readKey(const path& p);
};

extern template class CCryJavaFamily<JAVA_CRY_COMMANDS, CJavaFinder>;
extern template class CCryJavaFamily<MINSA_CRY_COMMANDS, CMinsaFinder>;

}  // namespace libapdu

// Key-object facet shared by Velt tokens in and outside FIPS mode. The token's RSA keys and
// certificates are read once, through the mode's finder, as a list of containers. Selecting
// a container with a private key prepares the card's security environment for that key;
// deciphering then uses it. The modes differ in where they find the containers, in how they
// prepare a key and in whether the decipher travels under secure messaging.
#pragma once

#include "appcry/cry_containers.h"
#include "appcry/cry_velt_finder.h"

namespace libapdu {

template <typename Finder>
class CCryVeltFamily : public CCryContainers<Finder> {
public:
    // Makes the container with this path current: 0x6A82 when there is none. For one with a
    // private key the card is prepared first; `current` changes only once it has accepted.
    void select(path p) override;
    // One block below the selected certificate's modulus, deciphered with the selected key.
    bytes decrypt(const bytes& data) override;

protected:
    CCryVeltFamily(IApplet* applet, std::vector<u16> keySizes)
        : CCryContainers<Finder>(applet, std::move(keySizes)) {}

    // Makes the card's security environment point at the container's private key.
    virtual void prepareKey(const CCryptoInfo& container) = 0;
    // Sends the decipher command the way the mode wants it.
    virtual void transmit(const bytes& command, bytes& answer) = 0;
};

extern template class CCryVeltFamily<CVelt4Finder>;
extern template class CCryVeltFamily<CVelt4FipsFinder>;

}  // namespace libapdu

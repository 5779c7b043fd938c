// PIN facet of the Velt4 tokens: the Velt PIN facet with the newer card's change. Outside
// FIPS mode a change is one plain 90 24 command for the user PIN. On a FIPS token the keys of
// the new PIN reach the card under secure messaging in three stages, by way of the second PIN
// set: the old PIN's session gives the new keys to the second set, whose new session gives
// them to the main set, whose new session last gives the second set keys of a random secret
// that nobody keeps.
#pragma once

#include "apppin/pin_salted_keys.h"
#include "apppin/pin_velt.h"

namespace libapdu {

class CPinVelt4 : public CPinVelt {
public:
    explicit CPinVelt4(IApplet* applet);

    // Runs right after a login with the old PIN through this facet.
    void change(const bytes& newPin) override;

    // Sets the key of card reference `ref` under secure messaging; `kind` is 0 for a user
    // PIN, 1 for an encryption PIN, 2 for a signature PIN.
    void FipsFinChange(u8 ref, const bytes& key, u8 kind);

private:
    void changeFips(const bytes& newPin);
    // The user, encryption and signature references of one set get the keys of one PIN.
    void setKeysOf(u8 user, u8 enc, u8 sig, const CSlotKeys& keys);
};

}  // namespace libapdu

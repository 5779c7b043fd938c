// Secure-session facet of the Gost2 family: the card's own commands that set up its
// secure messaging, read and change its status, and put the card into one of its session
// modes and out of it again. The facet computes nothing; it only remembers whether a mode
// that it set is still in force.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CSessionGost2 : public IAppSession, public CFacetBase {
public:
    explicit CSessionGost2(IApplet* applet);

    // First step of the set-up: a 64-byte key value for slot 1 to 4, or 0 for no slot;
    // gives the card's 64-byte answer.
    bytes startSetMorvaneSM(const bytes& key, u8 index) override;
    // Second step: 32 bytes in, the card's 32 bytes out.
    bytes finishSetMorvaneSM(const bytes& value) override;
    // Byte 23 of the applet's status record, which must be of the 32-byte form.
    u8 getStatusSM() override;
    // To 0, 2 or 3; only while the status is 2 or 3.
    void setStatusSM(const u8& status) override;
    // Each ends the mode this facet set, if any, before it sets its own.
    void setStrictSession(const bytes& data) override;
    void setStandartSession(const bytes& data) override;
    void setLimitedSession() override;
    void setOfflineSession() override;
    void endSession() override;

private:
    void setSessionWithData(u8 mode, const bytes& data);
    void setSession(const bytes& command);

    bool opened = false;
};

}  // namespace libapdu

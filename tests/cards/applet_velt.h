// The Velt card's own command set. Velt cards have no applet to select: the library
// knows them by their ATR and talks to them straight away.
#pragma once

#include "cards/simulated_applet.h"
#include "cards/sm_velt_card.h"

namespace simcards {

class VeltApplet : public SimulatedApplet {
public:
    VeltApplet();

    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    VeltSecureChannel& secureMessaging() { return m_sm; }

    // The data of the answer to GET DATA 00 CA 01 83 00. The library sends 80 10 00 00
    // after it when the first byte is 10, so the default starts with 10.
    void setObject0183(libapdu::bytes data) { m_object0183 = std::move(data); }

private:
    Response getData(const Command& command);

    libapdu::bytes m_object0183;
    VeltSecureChannel m_sm;
};

}  // namespace simcards

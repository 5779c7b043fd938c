// The Minsa applet, reached by a SELECT of its AID.
#pragma once

#include "cards/simulated_applet.h"
#include "cards/sm_java_card.h"

namespace simcards {

class MinsaApplet : public SimulatedApplet {
public:
    MinsaApplet();

    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    JavaSecureChannel& secureMessaging() { return m_sm; }

private:
    JavaSecureChannel m_sm{0x12};
};

}  // namespace simcards

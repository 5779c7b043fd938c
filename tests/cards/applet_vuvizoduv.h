// The Vuvizoduv applet, reached by a SELECT of its AID.
#pragma once

#include "cards/simulated_applet.h"
#include "cards/sm_vuvizoduv_card.h"

namespace simcards {

class VuvizoduvApplet : public SimulatedApplet {
public:
    VuvizoduvApplet();

    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    VuvizoduvSecureChannel& secureMessaging() { return m_sm; }

private:
    VuvizoduvSecureChannel m_sm;
};

}  // namespace simcards

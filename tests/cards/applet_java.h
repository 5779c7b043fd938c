// The Java applet, reached by a SELECT of its AID. It can be told to refuse SELECTs that
// carry no Le, as cards do that insist on an Le: the library then retries once with one.
#pragma once

#include "cards/simulated_applet.h"
#include "cards/sm_java_card.h"

namespace simcards {

class JavaApplet : public SimulatedApplet {
public:
    JavaApplet();

    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    JavaSecureChannel& secureMessaging() { return m_sm; }

    // The next `times` SELECTs without Le answer `sw` (6C xx or 6A 86) and select nothing.
    void refuseSelectWithoutLe(libapdu::u16 sw, int times = 1);

    Response select(const Command& command) override;

private:
    libapdu::u16 m_refusalSw = 0;
    int m_refusalsLeft = 0;
    JavaSecureChannel m_sm{0x17};
};

}  // namespace simcards

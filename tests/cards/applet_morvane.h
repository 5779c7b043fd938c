// The Morvane applet, reached by a SELECT of its AID.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class MorvaneApplet : public SimulatedApplet {
public:
    MorvaneApplet();
};

}  // namespace simcards

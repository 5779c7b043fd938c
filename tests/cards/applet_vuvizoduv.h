// The Vuvizoduv applet, reached by a SELECT of its AID.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class VuvizoduvApplet : public SimulatedApplet {
public:
    VuvizoduvApplet();
};

}  // namespace simcards

// The Minsa applet, reached by a SELECT of its AID.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class MinsaApplet : public SimulatedApplet {
public:
    MinsaApplet();
};

}  // namespace simcards

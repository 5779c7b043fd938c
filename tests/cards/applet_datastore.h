// The DataStore applet, reached by a SELECT of its AID.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class DataStoreApplet : public SimulatedApplet {
public:
    DataStoreApplet();
};

}  // namespace simcards

// The Karo card's own command set. Like Velt cards, Karo cards are known by their ATR and
// have no applet to select; the library's start-up sends them nothing.
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class KaroApplet : public SimulatedApplet {
public:
    KaroApplet();
};

}  // namespace simcards

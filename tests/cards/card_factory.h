// Ready-made simulated cards, one per applet family, by family name. Plain C++ so that
// both the C++ tests and the JVM tests' native shim can make them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cards/simulated_card.h"

namespace simcards {

// "DataStore", "Velt16", "Velt32", "Velt42", "Velt42Fips", "Velt42b", "Java", "JavaFips",
// "Minsa", "MinsaFips", "Vuvizoduv", "Gost", "Gost2", "Morvane" or "Karo"; any other name
// throws std::invalid_argument. The Java cards carry the Java applet and its card manager;
// the ...Fips cards work in FIPS mode.
std::unique_ptr<SimulatedCard> makeCard(const std::string& family);

// The DataStore applet with the application manager that reports its memory, for a card
// of any family: the manager refers to the store, so both go onto the same card.
std::vector<std::unique_ptr<SimulatedApplet>> dataStoreApplets();

// Every name that makeCard accepts.
const std::vector<std::string>& cardFamilies();

}  // namespace simcards

// The recorded scenarios: each names its seed, the target, the simulated card (made ready with
// what the scenario needs on it) and the choices of the input.
#pragma once

#include <string>
#include <vector>

#include "recording.h"

namespace recorder {

struct Scenario {
    std::string name;
    const Target& target;
    CardMaker card;
    std::function<Script()> script;
};

const std::vector<Scenario>& scenarios();

}  // namespace recorder

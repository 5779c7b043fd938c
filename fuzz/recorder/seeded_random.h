// OpenSSL's generator replaced, for as long as the object lives, by a stream that starts
// afresh from a fixed seed. What a recording draws (the host's challenges, nonces and keys, the
// simulated card's) is then the same each time, so a scenario recorded again gives the same
// file, alone or among the others.
#pragma once

#include "support/replaced_random.h"

namespace recorder {

class SeededRandom {
public:
    SeededRandom();

private:
    testing_support::ReplacedRandomSource m_source;
};

}  // namespace recorder

// The life of a card's user PIN as its PIN facet reports it: tries taken by wrong PINs and
// given back by the right one, until the PIN blocks and refuses even the right one.
#pragma once

#include "libapdu.h"

namespace testing_support {

// For a PIN of three tries that the facet reads again with select(pathUser()) after each
// login; the right PIN raises nothing, a wrong one "wrong PIN", and a blocked one "blocked".
void expectTriesUntilBlocked(libapdu::IAppPin& pin, const libapdu::bytes& right,
                             const libapdu::bytes& wrong);

}  // namespace testing_support

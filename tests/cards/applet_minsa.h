// The Minsa applet, reached by a SELECT of its AID: the Java command set with other
// instruction bytes, no resize and no unblocking.
#pragma once

#include "cards/applet_java_family.h"

namespace simcards {

extern const JavaCardCommands MINSA_CARD_COMMANDS;

class MinsaApplet : public JavaFamilyApplet {
public:
    explicit MinsaApplet(bool fips = false);
};

}  // namespace simcards

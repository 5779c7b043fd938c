// The Java applet, reached by a SELECT of its AID. It can be told to refuse SELECTs that
// carry no Le, as cards do that insist on an Le: the library then retries once with one.
#pragma once

#include "cards/applet_java_family.h"

namespace simcards {

extern const JavaCardCommands JAVA_CARD_COMMANDS;

class JavaApplet : public JavaFamilyApplet {
public:
    explicit JavaApplet(bool fips = false);

    // The next `times` SELECTs without Le answer `sw` (6C xx or 6A 86) and select nothing.
    void refuseSelectWithoutLe(libapdu::u16 sw, int times = 1);

    Response select(const Command& command) override;

private:
    libapdu::u16 m_refusalSw = 0;
    int m_refusalsLeft = 0;
};

}  // namespace simcards

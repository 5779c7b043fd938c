// Base of the PIN facets that keep the state of the selected PIN themselves and count the
// card's tries around every verifying command.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinCounting : public CPinCommon, public ICardMemory {
public:
    CPinInfo info() override { return m_info; }
    // The state read at the last select goes: the next select reads it again. What only the
    // token holds (the selected reference, a PIN kept for a change) stays.
    void forgetCard() override { m_info = CPinInfo(); }

protected:
    explicit CPinCounting(IApplet* applet) : CPinCommon(applet) {}

    // Sends a command that presents a PIN and counts the card's tries around it
    // (countVerification). The command is wiped once sent, whatever the outcome.
    void sendVerifying(bytes& command);
    // Refuses, with 0x6B00 and before anything is sent, a PIN longer than the selected PIN
    // allows (every non-empty PIN before a select) and, with `lowerBound`, one shorter than
    // it needs.
    void checkLength(const bytes& pin, bool lowerBound);

    CPinInfo m_info;
};

}  // namespace libapdu

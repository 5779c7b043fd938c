// How a Vuvizoduv card came to its current object. The applet sends everything through this
// sender, which remembers the SELECT commands the card accepted since the last one that
// names its object from the master file or by DF name: sent again, they bring the card back
// to that object. A command that works in the card's current directory can so be kept there
// when another facet's first exchange (the PIN facet reading the login type) moved the card
// away just before it.
#pragma once

#include <vector>

#include "libapdu.h"

namespace libapdu {

class IApplet;

class CVuvizoduvSelection : public ISender {
public:
    // The card's own transport, which stays the caller's.
    explicit CVuvizoduvSelection(ISender* card) : m_card(card) {}

    void send(const bytes& command, bytes& answer) override;
    bytes atr() override { return m_card->atr(); }
    void control(u32 code, const bytes& in, bytes& out) override { m_card->control(code, in, out); }

    ISender* card() const { return m_card; }
    // The selects that lead to the card's current object, oldest first; empty when that is
    // not known (nothing selected yet, the applet selected anew, an object deleted).
    const std::vector<bytes>& trail() const { return m_trail; }
    // Another party may have moved the card: the way to its current object is unknown.
    void forget() { m_trail.clear(); }

private:
    ISender* m_card;
    std::vector<bytes> m_trail;
};

// The user PIN reference of the applet's PIN facet. Asking for it may move the card: the
// PIN facet reads its paths on first use by selecting a directory of its own. When it did,
// the selects that led to the object the card had before are sent again, so that a command
// meant for the caller's directory still lands there.
u8 pinUserInPlace(IApplet* applet);

}  // namespace libapdu

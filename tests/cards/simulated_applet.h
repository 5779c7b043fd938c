// Base of every simulated applet: its AID, its SELECT answer and a table from (CLA, INS)
// to the handler of that command. Each family's applet registers its handlers in its
// constructor and keeps its own state in members, so a card's applets never share state.
#pragma once

#include <functional>
#include <map>

#include "cards/command.h"
#include "cards/response.h"
#include "libapdu.h"

namespace simcards {

class SimulatedApplet {
public:
    using Handler = std::function<Response(const Command&)>;

    // An empty AID marks the card's native command set, reached without SELECT.
    explicit SimulatedApplet(libapdu::bytes aid);
    virtual ~SimulatedApplet();
    SimulatedApplet(const SimulatedApplet&) = delete;
    SimulatedApplet& operator=(const SimulatedApplet&) = delete;

    const libapdu::bytes& aid() const { return m_aid; }

    // The answer to a SELECT of this applet's AID; a status other than success leaves
    // the card with no applet selected.
    virtual Response select(const Command& command);
    // Routes a command by its (CLA, INS): an exact entry first, then one for any class.
    // An INS registered only under other classes answers 6E 00, an unknown INS 6D 00.
    virtual Response process(const Command& command);

protected:
    void on(libapdu::u8 cla, libapdu::u8 ins, Handler handler);
    void onAnyClass(libapdu::u8 ins, Handler handler);

private:
    libapdu::bytes m_aid;
    std::map<libapdu::u16, Handler> m_handlers;
    std::map<libapdu::u8, Handler> m_anyClass;
};

}  // namespace simcards

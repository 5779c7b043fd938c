// What the applet classes share: plain transport for their own commands (SELECT and start-up
// checks never travel under secure messaging) and the SELECT by application identifier.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CAppletCommon : public IApplet, public CAppletLink {
protected:
    // The applet's own commands take the same way to the card as its facets' commands.
    explicit CAppletCommon(ISender* sender) : CAppletLink(this) { m_sender = sender; }

    // Selects the applet by its AID and lets the family's status words judge the answer.
    void selectAid(const bytes& aid);

public:
    // 00 A4 04 00, the AID's length and the AID; no Le.
    static bytes selectCommand(const bytes& aid);
    // A fresh answer buffer of the size every applet command hands to the transport.
    static bytes answerBuffer() { return bytes(258, 0); }
    // The status word at the end of an answer, 0 for an answer shorter than two bytes.
    static u16 rawStatus(const bytes& answer);
    // Whether an applet with this AID answers SELECT with exactly 9000; nothing is raised
    // for any answer of the card.
    static bool probeAid(ISender* sender, const bytes& aid);
};

}  // namespace libapdu

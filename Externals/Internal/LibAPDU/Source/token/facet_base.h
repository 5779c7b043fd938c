// The way through an applet to the card and to its status-word facet, which every family
// facet and every applet's own commands take, and the base of the family facets.
#pragma once

#include "card_outcome.h"
#include "libapdu.internal.h"

namespace libapdu {

// One implementation of sending and judging status words, for facets (through their owning
// applet) and for applets (through themselves).
class CAppletLink : public IAPDUDefinitions {
protected:
    explicit CAppletLink(IApplet* applet) : m_applet(applet) {}

    // Without an applet, or with an applet without a transport, nothing can reach the card:
    // that answers like an applet that lacks the operation, 0xFACE. What the transport raises
    // is marked as such, so that no one takes it for the card's own word.
    void send(const bytes& command, bytes& answer) {
        ISender* sender = applet()->sender();
        if (!sender) Raise(0xFACE);
        try {
            sender->send(command, answer);
        } catch (const CTransportFailure&) {
            throw;
        } catch (const CSCardException& raised) {
            throw CTransportFailure(raised);
        }
    }
    // A command that selects outside the file systems (an applet, a PIN or biometric object by
    // a command of its facet): whatever a file system had selected, the card may stand
    // elsewhere once it is sent.
    void sendMoving(const bytes& command, bytes& answer) {
        applet()->cardPosition().moved();
        send(command, answer);
    }
    u16 extractSW(const bytes& answer) { return applet()->error()->extractSW(answer); }
    void raiseSW(u16 sw) { applet()->error()->raiseSW(sw); }
    void checkSW(const bytes& answer) { raiseSW(extractSW(answer)); }
    // Sends a command whose answer must hold exactly `length` data bytes: the status word is
    // judged first, then an answer of any other length raises `code`. Gives the data.
    bytes exactAnswer(const bytes& command, std::size_t length, u16 code) {
        bytes answer(length + 2, 0);
        send(command, answer);
        checkSW(answer);
        if (answer.size() != length + 2) Raise(code);
        return bytes(answer.begin(), answer.end() - 2);
    }

    IApplet* applet() const {
        if (!m_applet) Raise(0xFACE);
        return m_applet;
    }

    IApplet* m_applet;
};

// What every family facet shares: the back pointer to its applet and the way through it to
// the card. Siblings are looked up through the applet at the moment of use, never kept: an
// applet may replace any facet at any time.
class CFacetBase : public CAppletLink {
protected:
    explicit CFacetBase(IApplet* applet) : CAppletLink(applet) {}

    // A fresh view of the applet's current facets, for the facet's own work: its files are
    // reached through the facets' file system, never through the user's selection.
    CAdapter adapter() const { return AppletToFacetsAdapter(applet()); }
};

}  // namespace libapdu

// What every family facet shares: the back pointer to its applet and the way through it to
// the card and the status-word facet. Siblings are looked up through the applet at the moment
// of use, never kept: an applet may replace any facet at any time.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CFacetBase : public IAPDUDefinitions {
protected:
    explicit CFacetBase(IApplet* applet) : m_applet(applet) {}

    // A facet without an applet, or of an applet without a transport, answers like an
    // applet that lacks the facet.
    void send(const bytes& command, bytes& answer) {
        ISender* sender = applet()->sender();
        if (!sender) Raise(0xFACE);
        sender->send(command, answer);
    }
    u16 extractSW(const bytes& answer) { return applet()->error()->extractSW(answer); }
    void raiseSW(u16 sw) { applet()->error()->raiseSW(sw); }
    void checkSW(const bytes& answer) { raiseSW(extractSW(answer)); }
    // A fresh view of the applet's current facets.
    CAdapter adapter() const { return AppletToAdapter(applet()); }

    IApplet* applet() const {
        if (!m_applet) Raise(0xFACE);
        return m_applet;
    }

    IApplet* m_applet;
};

}  // namespace libapdu

// What every family facet shares: the back pointer to its applet and the way through it to
// the card and the status-word facet. Siblings are looked up through the applet at the moment
// of use, never kept: an applet may replace any facet at any time.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CFacetBase : public IAPDUDefinitions {
protected:
    explicit CFacetBase(IApplet* applet) : m_applet(applet) {}

    void send(const bytes& command, bytes& answer) { m_applet->sender()->send(command, answer); }
    u16 extractSW(const bytes& answer) { return m_applet->error()->extractSW(answer); }
    void raiseSW(u16 sw) { m_applet->error()->raiseSW(sw); }
    void checkSW(const bytes& answer) { raiseSW(extractSW(answer)); }
    // A fresh view of the applet's current facets.
    CAdapter adapter() const { return AppletToAdapter(m_applet); }

    IApplet* m_applet;
};

}  // namespace libapdu

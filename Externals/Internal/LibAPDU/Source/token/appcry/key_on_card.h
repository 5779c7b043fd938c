// The key object that a key-object facet's select left the card on. A decipher names no key:
// the card takes the object it has selected, so before one goes out the card is made to stand
// on the key again where anything of the token (the file system, a flag read, a PIN) moved it
// since the select.
#pragma once

#include <utility>

#include "libapdu.internal.h"

namespace libapdu {

class CKeyOnCard {
public:
    // The card stands on `key` now, put there through the facets' file system.
    void selected(path key, IApplet* applet) {
        m_path = std::move(key);
        m_mark = applet->cardPosition().mark();
    }
    // The last select put the card on no key.
    void clear() { m_path.clear(); }
    // Selects the key again where the card moved since; sends nothing otherwise, or with no key.
    void standOn(IApplet* applet) {
        if (m_path.empty() || applet->cardPosition().mark() == m_mark) return;
        applet->facetsFs()->select(m_path);
        m_mark = applet->cardPosition().mark();
    }

private:
    path m_path;
    CCardPosition::Mark m_mark = 0;
};

}  // namespace libapdu

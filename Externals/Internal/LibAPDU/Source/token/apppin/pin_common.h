// Common base of the PIN facets of every family: the user, administrator and global PIN
// paths that the family fills once, on first demand, and the token's FIPS mode.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CPinCommon : public IAppPin, public CFacetBase {
public:
    // The first call of any path accessor fills every path of the family.
    const path& pathUser() override;
    const path& pathAdmin() override;
    const path& pathGlobal() override;

protected:
    explicit CPinCommon(IApplet* applet) : CFacetBase(applet) {}

    // Runs the family's NamesInitProc until one fill succeeds; the paths then stay. The flag
    // is set first, so that a sibling the fill asks cannot start a second fill. A fill that
    // fails part-way is not kept: the paths are emptied and the next accessor fills them
    // again, once the card answers.
    void NamesInit();
    // Appends the family's identifiers to the empty path members.
    virtual void NamesInitProc() {}
    // Empties every path of the family, so that the next accessor fills them anew. A family
    // with paths of its own empties those too.
    virtual void clearNames();

    // Judges the answer to a command that presented a PIN and counts the card's tries in
    // `info`: one try is taken off before the card's word is judged, so a refusal leaves it
    // taken; on success the tries are full and the PIN is verified.
    void countVerification(const bytes& answer, CPinInfo& info);

    // Asked of the applet's information facet at every call; nothing is cached here.
    bool isFips() { return applet()->info()->isFips(); }

    path m_pathUser;
    path m_pathAdmin;
    path m_pathGlobal;
    bool m_namesInited = false;
};

}  // namespace libapdu

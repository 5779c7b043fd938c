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

    // Runs the family's NamesInitProc at most once per facet. The flag is set first, so a
    // fill that fails part-way is never tried again: the paths keep what was filled.
    void NamesInit();
    // Appends the family's identifiers to the empty path members.
    virtual void NamesInitProc() {}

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

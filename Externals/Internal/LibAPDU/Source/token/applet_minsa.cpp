/*
 * Builds the Minsa applet with that family's error, file-system, PIN, information, label, packing
 * and key facets. It is probed and selected by its AID, and init only makes the information facet
 * read the FIPS flag.
 */
#include "applet_minsa.h"

#include "appcry/cry_minsa.h"
#include "appfs/fs_minsa.h"
#include "appinfo/info_minsa.h"
#include "applabel/label_minsa.h"
#include "apperror/error_minsa.h"
#include "apppack/pack_minsa.h"
#include "apppin/pin_minsa.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x04, 0x01};
}

CAppletMinsa::CAppletMinsa(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorMinsa());
    installFs<CFSMinsa>();
    install<CPinMinsa>(m_pin);
    install<CInfoMinsa>(m_info);
    install<CLabelMinsa>(m_label);
    install<CPackMinsa>(m_pack);
    install<CCryMinsa>(m_crypto);
}

// The probe sends a raw SELECT and raises nothing; only an exact 9000 counts as present.
bool CAppletMinsa::checkIfExist(ISender* sender) { return probeAid(sender, APPLET_ID); }

void CAppletMinsa::selectTokenApp() { selectAid(APPLET_ID); }

// The information facet reads the FIPS flag once and keeps it for the applet's life.
void CAppletMinsa::init() { info()->isFips(); }

}  // namespace libapdu

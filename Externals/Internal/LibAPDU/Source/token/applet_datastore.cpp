/*
 * Builds the DataStore applet: the constructor installs that family's error, information, label,
 * PIN and file-system facets. Its AID is both probed and selected. A later call can swap the
 * file-system facet for either of two layouts.
 */
#include "applet_datastore.h"

#include "appfs/fs_datastore.h"
#include "appfs/fs_datastore_v2.h"
#include "appinfo/info_datastore.h"
#include "applabel/label_datastore.h"
#include "apperror/error_datastore.h"
#include "apppin/pin_datastore.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x03, 0x01};
}

CAppletDataStore::CAppletDataStore(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorDataStore());
    install<CInfoDataStore>(m_info);
    install<CLabelDataStore>(m_label);
    install<CPinDataStore>(m_pin);
    installFs<CFSDataStore>();
}

bool CAppletDataStore::checkIfExist(ISender* sender) { return probeAid(sender, APPLET_ID); }

void CAppletDataStore::selectTokenApp() { selectAid(APPLET_ID); }

// Each call starts a fresh facet, even of the same layout; the old one and its state go.
void CAppletDataStore::switchToFileSystem(u16 variant) {
    switch (variant) {
        case 1:
            installFs<CFSDataStore>();
            break;
        case 2:
            installFs<CFSDataStore_v2>();
            break;
        // Any other variant keeps the current file-system facet and raises nothing.
        default:
            break;
    }
}

}  // namespace libapdu

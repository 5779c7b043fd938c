/*
 * Reads the label with 80 30 10 00 and Le 00, whole; writes with 80 30 20 00 and trailer 02.
 */
#include "applabel/label_datastore.h"

namespace libapdu {

CLabelDataStore::CLabelDataStore(IApplet* applet) : CLabelCommon(applet) {}

bytes CLabelDataStore::read() { return readByCommand({0x80, 0x30, 0x10, 0x00, 0x00}, false); }

void CLabelDataStore::write(const bytes& label) {
    writeByCommand({0x80, 0x30, 0x20, 0x00}, label, {0x02});
}

}  // namespace libapdu

// The DataStore family on a hostile card: its common operations on both file-system layouts
// (the object store read, objects created, rewritten, read and deleted, and the provider's
// container walk), the status record's information with the application manager's memory
// query, the PINs and the label the applet keeps; and the switch between the layouts.
#include "hostile.h"

namespace {

using hostile::Family;
using hostile::Session;
using libapdu::u16;

const u16 DATASTORE = 0x2205;

Family datastore() {
    Family f;
    f.groups = Family::FILES | Family::INFORMATION | Family::PIN | Family::LABEL;
    // FIDs the family gives meaning to, and a few it refuses.
    f.fids = {0x3F00, 0xE00E, 0x0B00, 0xCC00, 0xCC01, 0xCC24, 0xF001,
              0xF003, 0xF007, 0x0001, 0x5000, 0x0000, 0xFFFF};
    f.fileTypes = {0, 1, 2};
    // Files of the provider's containers are at most 0x4000 bytes on this family; a little
    // more reaches the refusals.
    f.largestFile = 0x4100;
    f.largestTransfer = 0x4100;
    f.longestPin = 0x120;
    // Past what the label command's one-byte length carries.
    f.longestLabel = 0x120;
    return f;
}

void switchLayout(Session& s) { s.token.switchToFileSystem(static_cast<u16>(1 + s.input.choose(2))); }

const hostile::Common COMMON(DATASTORE, "datastore", datastore);
const hostile::Registration LAYOUT(DATASTORE, "datastore_layout", switchLayout);

}  // namespace

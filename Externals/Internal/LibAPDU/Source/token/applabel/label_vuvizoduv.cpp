/*
 * Keeps the token label as a space-padded 32-byte field at the start of the token-information
 * file. A read trims the padding, and a write checks the whole padded field before it selects the
 * file.
 */
#include "applabel/label_vuvizoduv.h"

#include <algorithm>

#include "applabel/label_file.h"

namespace libapdu {

const path CLabelVuvizoduv::PATH_TOKENINFO = {0x3F00, 0x3000, 0xC000};

namespace {

constexpr u8 PAD = 0x20;

}  // namespace

CLabelVuvizoduv::CLabelVuvizoduv(IApplet* applet) : CLabelCommon(applet) {}

bytes CLabelVuvizoduv::read() {
    applet()->facetsFs()->select(PATH_TOKENINFO);
    // Only the first LABEL_FILE_MAX bytes are read; dropping trailing spaces and zeros means a
    // label that ends in a space comes back without it.
    bytes field(LABEL_FILE_MAX, 0x00);
    applet()->facetsFs()->read(field, 0);
    while (!field.empty() && (field.back() == PAD || field.back() == 0x00)) field.pop_back();
    return field;
}

void CLabelVuvizoduv::write(const bytes& label) {
    refuseLongLabel(label);
    bytes field = label;
    // Padding comes before the check so that it covers the pad too: "AB" becomes AB and 30 spaces,
    // all below 0x80.
    field.resize(LABEL_FILE_MAX, PAD);
    if (std::any_of(field.begin(), field.end(), [](u8 b) { return b == 0x00 || b >= 0x80; }))
        Raise(0x6B00);
    applet()->facetsFs()->select(PATH_TOKENINFO);
    applet()->facetsFs()->write(field, 0);
}

}  // namespace libapdu

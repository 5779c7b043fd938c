/*
 * Keeps the Velt token label in one or two name files under 3F00 6666 and writes the volatile
 * marker after each write. The FIPS mode picks the files: a FIPS token uses its UTF-8 file only,
 * and any other token writes both files. The two helpers below convert between UTF-8 and the
 * locale's 8-bit text by way of wide characters.
 */
#include "applabel/label_velt.h"

#include "appfs/volatile_marker.h"
#include "applabel/label_file.h"

namespace libapdu {

const path CLabelVelt::NORMAL_UTF_NAMEINFO_PATH = {0x3F00, 0x6666, 0x1000, 0x0005};
const path CLabelVelt::NORMAL_NAMEINFO_PATH = {0x3F00, 0x6666, 0x1000, 0x0002};
const path CLabelVelt::FIPS_UTF_NAMEINFO_PATH = {0x3F00, 0x6666, 0x5000, 0x0002};
const path CLabelVelt::VOLATILE_PATH = {0x3F00, 0x6666, 0x0001};

namespace {

// UTF-8 text to the locale's 8-bit text, and back.
bytes toLocale(const bytes& utf8) {
    return IConv::str2bytes(IConv::wchar2char(IConv::utf82wchar(IConv::bytes2str(utf8))));
}

bytes fromLocale(const bytes& text) {
    return IConv::str2bytes(IConv::wchar2utf8(IConv::char2wchar(IConv::bytes2str(text))));
}

}  // namespace

CLabelVelt::CLabelVelt(IApplet* applet) : CLabelCommon(applet) {}

// A FIPS token has no 8-bit file to fall back on, so its read raises whatever the UTF-8 read
// raises.
bytes CLabelVelt::read() {
    if (isFips()) return readLabelFile(applet(), FIPS_UTF_NAMEINFO_PATH);
    // Any IException from the UTF-8 file switches to the 8-bit file; other exceptions are not
    // caught and pass through.
    try {
        return readLabelFile(applet(), NORMAL_UTF_NAMEINFO_PATH);
    } catch (const IException&) {
    }
    return fromLocale(readLabelFile(applet(), NORMAL_NAMEINFO_PATH));
}

void CLabelVelt::write(const bytes& label) {
    // The conversion comes first, so both length checks see the final 8-bit text and nothing
    // reaches the card until all three steps pass.
    bytes eightBit = toLocale(label);
    refuseLongLabel(label);
    refuseLongLabel(eightBit);

    bytes utfBlock = label;
    // A 5-byte label becomes those 5 bytes plus 27 zeros, filling the 32-byte field.
    utfBlock.resize(LABEL_FILE_MAX, 0x00);
    // The 8-bit file ends in 00: at most 31 bytes of text fit before it.
    eightBit.resize(LABEL_FILE_MAX - 1, 0x00);
    // For 5 bytes of text this gives the text, 26 zeros and the closing 00, 32 bytes in all.
    eightBit.push_back(0x00);

    IAppFS* fs = applet()->facetsFs();
    if (isFips()) {
        fs->select(FIPS_UTF_NAMEINFO_PATH);
        fs->write(utfBlock, 0);
    } else {
        fs->select(NORMAL_UTF_NAMEINFO_PATH);
        fs->write(utfBlock, 0);
        // The UTF-8 file is written before the 8-bit one; a raise from either write ends the
        // method before the marker.
        fs->select(NORMAL_NAMEINFO_PATH);
        fs->write(eightBit, 0);
    }
    volatile_update();
}

// Only IException is swallowed, whether it comes from building the marker, the select or the
// write.
void CLabelVelt::volatile_update() {
    try {
        const bytes marker = volatileMarkerBytes();
        IAppFS* fs = applet()->facetsFs();
        fs->select(VOLATILE_PATH);
        fs->write(marker, 0);
    } catch (const IException&) {
    }
}

}  // namespace libapdu

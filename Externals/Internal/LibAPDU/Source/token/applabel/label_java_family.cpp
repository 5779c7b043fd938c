#include "applabel/label_java_family.h"

#include "appfs/fs_java_family.h"
#include "applabel/label_file.h"

namespace libapdu {

const JavaLabelCommands JAVA_LABEL_COMMANDS = {0x1A, 0x1B};
const JavaLabelCommands MINSA_LABEL_COMMANDS = {0x17, 0x1D};

namespace {

constexpr u8 CLA_PROPRIETARY = 0x80;
constexpr u8 TAG_SIZE = 0x03;

}  // namespace

template <const JavaLabelCommands& Commands>
bytes CLabelJavaFamily<Commands>::read() {
    return readLabelFile(applet(), LABEL_PATH);
}

template <const JavaLabelCommands& Commands>
void CLabelJavaFamily<Commands>::write(const bytes& label) {
    refuseLongLabel(label);
    applet()->fs()->select(LABEL_PATH);

    bytes size;
    add_tagw(size, TAG_SIZE, static_cast<u16>(label.size()));
    bytes resize;
    resize << CLA_PROPRIETARY << Commands.resizeIns << 0x00 << 0x00;
    add_1(resize, size);
    resize << 0x00;
    bytes answer;
    send(resize, answer);
    checkSW(answer);

    applet()->fs()->select(LABEL_PATH);
    applet()->fs()->write(label, 0);
    volatile_update();
}

template <const JavaLabelCommands& Commands>
void CLabelJavaFamily<Commands>::volatile_update() {
    bytes answer;
    send(volatileMarkerCommand(Commands.markerIns), answer);
    checkSW(answer);
}

template class CLabelJavaFamily<JAVA_LABEL_COMMANDS>;
template class CLabelJavaFamily<MINSA_LABEL_COMMANDS>;

}  // namespace libapdu

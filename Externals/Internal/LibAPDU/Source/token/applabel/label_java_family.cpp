#include "applabel/label_java_family.h"

#include "appfs/fs_java_family.h"
#include "applabel/label_file.h"
#include "libapdu.helper.h"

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
    const bytes old = readOldLabel();
    try {
        resizeFile(static_cast<u16>(label.size()));
    } catch (...) {
        // A resize answered with an error may still have been carried out (its answer lost).
        if (!keepsLength(old)) putBack(old);
        throw;
    }
    try {
        applet()->facetsFs()->select(LABEL_PATH);
        applet()->facetsFs()->write(label, 0);
    } catch (...) {
        // The file holds the old label cut or padded to the new length, or part of the new one.
        putBack(old);
        throw;
    }
    volatile_update();
}

template <const JavaLabelCommands& Commands>
std::optional<u16> CLabelJavaFamily<Commands>::selectLabelFile() {
    IAppFS* fs = applet()->facetsFs();
    fs->select(LABEL_PATH);
    // A SELECT answer without the size shows the file as empty.
    const auto* selected = dynamic_cast<const ISelectedSize*>(fs);
    if (selected && !selected->sizeGiven()) return std::nullopt;
    return fs->info().size;
}

template <const JavaLabelCommands& Commands>
bytes CLabelJavaFamily<Commands>::readOldLabel() {
    // An old label taken as empty would be put back as empty over the real one.
    if (!selectLabelFile()) Raise(0x6281);
    return FileRead(adapter());
}

template <const JavaLabelCommands& Commands>
void CLabelJavaFamily<Commands>::resizeFile(u16 length) {
    bytes size;
    add_tagw(size, TAG_SIZE, length);
    bytes resize;
    resize << CLA_PROPRIETARY << Commands.resizeIns << 0x00 << 0x00;
    add_1(resize, size);
    resize << 0x00;
    bytes answer;
    send(resize, answer);
    checkSW(answer);
}

template <const JavaLabelCommands& Commands>
bool CLabelJavaFamily<Commands>::keepsLength(const bytes& old) {
    // A card that cannot say is taken to have changed: putting the old label back over an
    // unchanged file rewrites the same bytes.
    bool same = false;
    bestEffort([&] {
        const std::optional<u16> size = selectLabelFile();
        same = size && *size == old.size();
    });
    return same;
}

template <const JavaLabelCommands& Commands>
void CLabelJavaFamily<Commands>::putBack(const bytes& old) {
    // The resize acts on the card's selection, which is still the label file.
    bestEffort([&] { resizeFile(static_cast<u16>(old.size())); });
    bestEffort([&] {
        // Only into a file of the old length: never a cut or padded old label.
        const std::optional<u16> size = selectLabelFile();
        if (size && *size == old.size()) applet()->facetsFs()->write(old, 0);
    });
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

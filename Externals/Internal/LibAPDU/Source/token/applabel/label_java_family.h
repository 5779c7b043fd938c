// Token-label facet shared by the Java and Minsa applets: the label is the whole of file
// 0002 in the application directory, UTF-8, resized to the label's length by a command of
// the label's own, and every write is followed by the volatile marker. The old label is read
// first, so that a rewrite that fails half-way can put it back.
#pragma once

#include <optional>

#include "applabel/label_common.h"

namespace libapdu {

// The instruction bytes, class 80, of the resize and of the volatile marker.
struct JavaLabelCommands {
    u8 resizeIns;
    u8 markerIns;
};

extern const JavaLabelCommands JAVA_LABEL_COMMANDS;
extern const JavaLabelCommands MINSA_LABEL_COMMANDS;

template <const JavaLabelCommands& Commands>
class CLabelJavaFamily : public CLabelCommon {
public:
    explicit CLabelJavaFamily(IApplet* applet) : CLabelCommon(applet) {}

    // The whole file, untrimmed.
    bytes read() override;
    // At most 32 bytes (0x6B00 before anything is sent); the file must exist, and the old
    // label must be read whole: a SELECT answer without the file's size raises 0x6281 before
    // anything changes. When the resize or the write fails, the old label is put back (best
    // effort) and the failure raised.
    void write(const bytes& label) override;
    u8 encoding() override { return 3; }

    // Tells the card's other users that its content changed; a refusal is raised.
    void volatile_update();

private:
    // Selects the label file and gives its size, or nothing when the card's answer did not
    // give it.
    std::optional<u16> selectLabelFile();
    // The whole old label; a size the card did not give counts as a failed read.
    bytes readOldLabel();
    // Resizes the file the card has selected, with the label's own command.
    void resizeFile(u16 length);
    // Whether the card still reports the label file at the old label's length.
    bool keepsLength(const bytes& old);
    // Best effort: back to the old length, then the old label written again.
    void putBack(const bytes& old);
};

extern template class CLabelJavaFamily<JAVA_LABEL_COMMANDS>;
extern template class CLabelJavaFamily<MINSA_LABEL_COMMANDS>;

}  // namespace libapdu

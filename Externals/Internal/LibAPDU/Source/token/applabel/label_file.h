// What the label facets of the families that keep the label in a card file share: the
// file's capacity, the Java-family label file, the whole-file read through the applet's
// current file system. The steps that put an old label back after a failed rewrite are
// best effort (best_effort.h).
#pragma once

#include <optional>

#include "best_effort.h"
#include "libapdu.h"
#include "libapdu.internal.h"

namespace libapdu {

// File 0002 of the application directory of Java and Minsa tokens.
extern const path LABEL_PATH;

// No label file holds more than this many bytes of label.
constexpr std::size_t LABEL_FILE_MAX = 32;

// Refuses (0x6B00) a label longer than its file holds, reported from the caller's source.
void refuseLongLabel(const bytes& label, const char* file = __builtin_FILE(),
                     unsigned long long line = __builtin_LINE());

// Selects the label file through the applet's file system and gives the whole file.
bytes readLabelFile(IApplet* applet, const path& file);

// Selects the label file; false when it does not exist (0x6A82). Other failures are raised.
bool selectLabelFileIfPresent(IApplet* applet, const path& file);
// The whole label file, or nothing when it does not exist.
std::optional<bytes> readLabelFileIfPresent(IApplet* applet, const path& file);

}  // namespace libapdu

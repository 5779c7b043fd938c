// File-system facet of the Minsa family: the Java file system with the Minsa instruction
// bytes, and no resize.
#pragma once

#include "appfs/fs_java_family.h"

namespace libapdu {

class CFSMinsa : public CFSJavaFamily<MINSA_FS_COMMANDS> {
public:
    explicit CFSMinsa(IApplet* applet);
};

}  // namespace libapdu

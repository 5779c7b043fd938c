// File-system facet of the Java family.
#pragma once

#include "appfs/fs_java_family.h"

namespace libapdu {

class CFSJava : public CFSJavaFamily<JAVA_FS_COMMANDS> {
public:
    explicit CFSJava(IApplet* applet);
};

}  // namespace libapdu

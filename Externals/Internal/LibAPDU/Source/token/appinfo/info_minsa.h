// Token-information facet of the Minsa family: the Java information with the Minsa
// instruction bytes.
#pragma once

#include "appinfo/info_java_family.h"

namespace libapdu {

class CInfoMinsa : public CInfoJavaFamily<MINSA_INFO_COMMANDS> {
public:
    explicit CInfoMinsa(IApplet* applet);
};

}  // namespace libapdu

// Token-information facet of the Java family.
#pragma once

#include "appinfo/info_java_family.h"

namespace libapdu {

class CInfoJava : public CInfoJavaFamily<JAVA_INFO_COMMANDS> {
public:
    explicit CInfoJava(IApplet* applet);
};

}  // namespace libapdu

// Key-object facet of the Java family: the RSA containers of the object directory; a key
// object's selection also reads its public exponent, and the decipher goes out as it is.
#pragma once

#include "appcry/cry_java_family.h"

namespace libapdu {

class CCryJava : public CCryJavaFamily<JAVA_CRY_COMMANDS, CJavaFinder> {
public:
    explicit CCryJava(IApplet* applet);
};

}  // namespace libapdu

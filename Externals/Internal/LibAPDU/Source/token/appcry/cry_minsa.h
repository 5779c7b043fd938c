// Key-object facet of the Minsa family: the Java scheme with the Minsa instruction bytes,
// without the exponent read, and a decipher that first wants a block below the selected
// certificate's modulus and a container that holds a private key.
#pragma once

#include "appcry/cry_java_family.h"

namespace libapdu {

class CCryMinsa : public CCryJavaFamily<MINSA_CRY_COMMANDS, CMinsaFinder> {
public:
    explicit CCryMinsa(IApplet* applet);
};

}  // namespace libapdu

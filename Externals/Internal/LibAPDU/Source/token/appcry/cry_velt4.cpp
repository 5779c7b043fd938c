#include "appcry/cry_velt4.h"

namespace libapdu {

CCryVelt4::CCryVelt4(IApplet* applet) : CCryVelt(applet) {
    // Key lengths in bytes.
    providerInfo.keySizes.push_back(256);
}

}  // namespace libapdu

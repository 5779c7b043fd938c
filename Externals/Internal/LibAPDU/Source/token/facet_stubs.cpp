// The shared stateless facet objects that answer every operation with 0xFACE.
#include "libapdu.h"

namespace libapdu {

// EmptyPath first, then the stubs, in the order the adapter lists them.
const path IAppPin::EmptyPath;
IAppFS IAppFS::stub;
IAppPin IAppPin::stub;
IAppInfo IAppInfo::stub;
IAppLabel IAppLabel::stub;
IAppCrypto IAppCrypto::stub;

}  // namespace libapdu

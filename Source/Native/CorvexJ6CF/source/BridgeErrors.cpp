// The bridge's own failures carry this module's build date like every raise of the library.
#include "BridgeErrors.h"

#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

void RaiseBridgeError(long long code, const char* file, unsigned long long line) {
    CAException::RaiseAnError(code, file, __DATE__, line);
}

}  // namespace APDUSupport
}  // namespace BRNC

#include "apperror/error_datastore.h"

#include "apperror/sw_rules.h"

namespace libapdu {

namespace {

// The applet numbers its own errors 6701-670B; its 6F00 means it ran out of space.
constexpr SWRule DATASTORE_ROWS[] = {
    exact(0x6701, 0x6A82),
    exact(0x6702, 0x6400),
    exact(0x6703, 0x6300),
    exact(0x6705, 0x6300),
    exact(0x6707, 0x6300),
    exact(0x6704, 0x6983),
    exact(0x6706, 0x6983),
    exact(0x6708, 0x6A89),
    exact(0x6709, 0x6900),
    exact(0x670A, 0x6B00),
    exact(0x670B, 0x6B00),
    exact(0x6F00, 0x6400),
};

}  // namespace

void CErrorDataStore::raiseSW(u16 sw) {
    IAppError::raiseSW(rewriteFirst(DATASTORE_ROWS, sw));
}

}  // namespace libapdu

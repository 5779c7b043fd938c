#include "apperror/error_vuvizoduv.h"

#include "apperror/sw_rules.h"

namespace libapdu {

namespace {

// This applet answers 6B00 when a file cannot grow; the common rules take 6A84 to 6400.
constexpr SWRule VUVIZODUV_ROWS[] = {
    exact(0x6B00, 0x6A84),
};

}  // namespace

void CErrorVuvizoduv::raiseSW(u16 sw) {
    IAppError::raiseSW(rewriteFirst(VUVIZODUV_ROWS, sw));
}

}  // namespace libapdu

#include "apperror/error_gost.h"

#include "apperror/sw_rules.h"

namespace libapdu {

namespace {

// Reason bytes, read once SW1 6D or 6E has been cleared. A reason not named here stays
// below 6200 and is unrecognised.
constexpr SWRule GOST_ROWS[] = {
    exact(0x0005, 0x6F00),
    exact(0x0006, 0x6400),
    exact(0x0010, 0x6900),
    exact(0x0012, 0x6A82),
    exact(0x0013, 0x6B00),
    exact(0x0030, 0x6F00),
    exact(0x0031, 0x6400),
    exact(0x00A0, 0x6300),
    exact(0x00A2, 0x6300),
    exact(0x00A4, 0x6983),
    exact(0x0060, 0x6A82),
    exact(0x0062, 0x6B00),
    exact(0x0063, 0x6B00),
    exact(0x0082, 0x6A82),
    exact(0x0121, 0x6F00),
    exact(0x0170, 0x6900),
    exact(0x0101, 0x6900),
    exact(0x0102, 0x6900),
    exact(0x0104, 0x6900),
    exact(0x0103, 0x6B00),
};

// Under these SW1 values the applet puts its own reason in SW2.
bool carriesReason(u16 sw) {
    const u16 sw1 = sw >> 8;
    return sw1 == 0x6D || sw1 == 0x6E;
}

}  // namespace

void CErrorGost::raiseSW(u16 sw) {
    if (carriesReason(sw)) sw &= 0x00FF;
    IAppError::raiseSW(rewriteFirst(GOST_ROWS, sw));
}

}  // namespace libapdu

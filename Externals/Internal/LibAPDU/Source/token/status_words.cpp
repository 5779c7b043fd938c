// The status-word rules common to every applet family.
#include <algorithm>

#include "apperror/sw_rules.h"
#include "libapdu.internal.h"

namespace libapdu {

namespace {

// Folds the many ISO/IEC 7816-4 variants into the few codes callers act on. Order matters:
// 6381 (file filled up) is first read as 6A84 and then joins the out-of-memory code 6400.
constexpr SWRule GENERIC_RULES[] = {
    within(0x9000, 0x90FF, 0x9000),
    within(0x6100, 0x61FF, 0x9000),  // more data waiting: the command itself succeeded
    within(0x6200, 0x6280, 0x6200),
    exact(0x6284, 0x6281),
    exact(0x6285, 0x6283),
    within(0x6287, 0x62FF, 0x6200),
    within(0x6300, 0x6380, 0x6300),
    exact(0x6381, 0x6A84),
    within(0x6382, 0x63FF, 0x6300),  // 63Cx: wrong PIN, x tries left
    within(0x6400, 0x65FF, 0x6400),
    within(0x6600, 0x66FF, 0x6900),
    within(0x6700, 0x68FF, 0x6B00),
    within(0x6900, 0x6980, 0x6900),
    exact(0x6981, 0x6283),
    exact(0x6982, 0x6900),
    exact(0x6984, 0x6900),
    exact(0x6985, 0x6900),
    exact(0x6987, 0x6900),
    exact(0x6988, 0x6900),
    exact(0x6986, 0x6A82),
    within(0x6989, 0x69FF, 0x6900),
    within(0x6A00, 0x6A7F, 0x6B00),
    exact(0x6A81, 0x6B00),
    exact(0x6A83, 0x6A82),
    exact(0x6A84, 0x6400),
    within(0x6A85, 0x6A87, 0x6B00),
    exact(0x6A88, 0x6A82),
    exact(0x6A8A, 0x6A89),
    within(0x6A8B, 0x6AFF, 0x6B00),
    within(0x6C00, 0x6EFF, 0x6B00),
    within(0x6F00, 0x6FFF, 0x6F00),
};

// The codes callers know; anything else after rewriting is an unrecognised status word.
constexpr u16 VOCABULARY[] = {0x6200, 0x6281, 0x6282, 0x6283, 0x6286, 0x6300, 0x6400,
                              0x6900, 0x6983, 0x6A80, 0x6A82, 0x6A89, 0x6B00, 0x6F00};

constexpr u16 SUCCESS = 0x9000;
constexpr u16 UNRECOGNISED = 0xFFFF;

}  // namespace

u16 IAppError::extractSW(const bytes& answer) {
    const std::size_t n = answer.size();
    if (n < 2) return 0;
    return static_cast<u16>((answer[n - 2] << 8) | answer[n - 1]);
}

void IAppError::raiseSW(u16 sw) {
    const u16 code = rewriteEach(GENERIC_RULES, sw);
    if (code == SUCCESS) return;
    const bool known = std::find(std::begin(VOCABULARY), std::end(VOCABULARY), code) !=
                       std::end(VOCABULARY);
    Raise(known ? code : UNRECOGNISED);
}

}  // namespace libapdu

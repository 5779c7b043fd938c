// Status words of the Velt applet that differ from the common reading; the Karo token
// shares them.
#pragma once

#include "apperror/sw_rules.h"

namespace libapdu {

inline constexpr SWRule VELT_FAMILY_ROWS[] = {
    exact(0x6F86, 0x6A82),
    exact(0x9850, 0x6F00),
};

}  // namespace libapdu

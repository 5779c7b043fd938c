// Runs a call and tells which card error it raised, so tests compare codes with EXPECT_EQ.
#pragma once

#include "libapdu.h"

namespace testing_support {

// Nothing raised.
constexpr int NO_ERROR = -1;

// The 16-bit code of the libapdu::IException the call raised, or NO_ERROR. Any other
// exception passes on to the test.
template <typename Call>
int raised(Call&& call) {
    try {
        call();
    } catch (const libapdu::IException& e) {
        return e.code();
    }
    return NO_ERROR;
}

}  // namespace testing_support

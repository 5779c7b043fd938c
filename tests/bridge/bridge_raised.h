// Tells which failure of the bridge's own a call raised, for EXPECT_EQ on the code.
#pragma once

#include <gtest/gtest.h>

#include "libapdu.h"

namespace bridge_testing {

// The code of the CAException that is no card error, or -1 when the call raised nothing. A
// card error fails the running test.
template <typename Call>
long long bridgeRaised(Call&& call) {
    try {
        call();
    } catch (const libapdu::IException& e) {
        ADD_FAILURE() << "expected a bridge failure, got card error 0x" << std::hex << e.code();
        return -2;
    } catch (const CAException& e) {
        return e.m_code;
    }
    return -1;
}

}  // namespace bridge_testing

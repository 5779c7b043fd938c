// The TLV readers fail by throwing the plain int 0; any other exception escapes and fails
// the test on its own.
#pragma once

#include <gtest/gtest.h>

template <typename Body>
::testing::AssertionResult throwsZero(Body body) {
    try {
        body();
    } catch (int value) {
        if (value == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "threw int " << value;
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

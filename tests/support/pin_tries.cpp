#include "support/pin_tries.h"

#include <gtest/gtest.h>

#include "support/raised.h"

namespace testing_support {

void expectTriesUntilBlocked(libapdu::IAppPin& pin, const libapdu::bytes& right,
                             const libapdu::bytes& wrong) {
    struct Step {
        const libapdu::bytes* pin;
        int expected;
        libapdu::u8 triesLeft;
        libapdu::u16 verifyState;
    } steps[] = {
        {&wrong, 0x6300, 2, 0},  {&right, NO_ERROR, 3, 0xFF}, {&wrong, 0x6300, 2, 0},
        {&wrong, 0x6300, 1, 0},  {&wrong, 0x6983, 0, 0},      {&right, 0x6983, 0, 0},
    };
    pin.select(pin.pathUser());
    EXPECT_EQ(pin.info().triesLeft, 3);
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++step);
        EXPECT_EQ(raised([&] { pin.login(*s.pin); }), s.expected);
        pin.select(pin.pathUser());
        EXPECT_EQ(pin.info().triesLeft, s.triesLeft);
        EXPECT_EQ(pin.info().verifyState, s.verifyState);
    }
}

}  // namespace testing_support

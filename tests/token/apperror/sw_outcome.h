// What a status-word facet makes of one status word: success or the code it raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "libapdu.internal.h"

namespace sw_testing {

// raiseSW returned; no raised code can take this value.
constexpr int OK = -1;

inline int outcome(libapdu::IAppError& facet, libapdu::u16 sw) {
    try {
        facet.raiseSW(sw);
        return OK;
    } catch (const libapdu::IException& e) {
        return e.code();
    }
}

inline std::string show(int value) {
    if (value == OK) return "success";
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

struct SWCase {
    libapdu::u16 sw;
    int expected;
};

inline void expectOutcomes(libapdu::IAppError& facet, const std::vector<SWCase>& cases) {
    for (const SWCase& c : cases)
        EXPECT_EQ(show(outcome(facet, c.sw)), show(c.expected)) << "status word " << show(c.sw);
}

// The common reading of every status word, computed once.
inline const std::vector<int>& genericOutcomes() {
    static const std::vector<int> table = [] {
        libapdu::IAppError generic;
        std::vector<int> all(0x10000);
        for (unsigned sw = 0; sw <= 0xFFFF; ++sw)
            all[sw] = outcome(generic, static_cast<libapdu::u16>(sw));
        return all;
    }();
    return table;
}

// A family that adds rows of its own must read every status word it does not name exactly
// as the common rules do.
inline void expectGenericOutside(libapdu::IAppError& facet,
                                 const std::function<bool(libapdu::u16)>& named) {
    const std::vector<int>& generic = genericOutcomes();
    int mismatches = 0;
    for (unsigned value = 0; value <= 0xFFFF; ++value) {
        const auto sw = static_cast<libapdu::u16>(value);
        if (named(sw)) continue;
        const int got = outcome(facet, sw);
        if (got != generic[value] && ++mismatches <= 10)
            ADD_FAILURE() << "status word " << show(sw) << " gave " << show(got)
                          << ", the common rules give " << show(generic[value]);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace sw_testing

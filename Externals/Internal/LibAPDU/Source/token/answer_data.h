// The data part of a card answer: everything before its closing SW1 SW2.
#pragma once

#include "libapdu.h"

namespace libapdu {

// An answer too short to hold a status word has no data either.
inline bytes answerData(const bytes& answer) {
    const std::size_t n = answer.size() < 2 ? 0 : answer.size() - 2;
    return bytes(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace libapdu

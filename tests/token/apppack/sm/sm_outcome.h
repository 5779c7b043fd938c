// What a call raised: the card error's code and the source file it names.
#pragma once

#include <string>

#include "libapdu.h"
#include "support/raised.h"

namespace smtest {

struct Outcome {
    int code = testing_support::NO_ERROR;
    std::string file;
};

template <typename Call>
Outcome outcomeOf(Call&& call) {
    Outcome out;
    try {
        call();
    } catch (const libapdu::CSCardException& e) {
        out.code = e.code();
        out.file = e.m_file;
    }
    return out;
}

inline bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace smtest

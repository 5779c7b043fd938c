// What a simulated applet answers: response data and a status word, kept apart until the
// card puts them on the wire as data followed by SW1 SW2.
#pragma once

#include "libapdu.h"

namespace simcards {

struct Response {
    libapdu::bytes data;
    libapdu::u16 sw = 0x9000;
};

inline Response ok(libapdu::bytes data = {}) { return Response{std::move(data), 0x9000}; }
inline Response status(libapdu::u16 sw) { return Response{{}, sw}; }

// The answer form of ISender: data, then SW1 and SW2.
libapdu::bytes toAnswer(const Response& r);

// 9000 and 61xx leave the card in the state the command asked for.
bool isSuccess(libapdu::u16 sw);

}  // namespace simcards

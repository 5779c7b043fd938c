// Reading the Vuvizoduv card's answers: the FCP template (tag 62) that SELECT gives and the
// D2 items of a LIST. Both come from the card, so every element is bounded by the answer
// and an element that cannot be read is reported as absent, never guessed at.
#pragma once

#include <optional>
#include <vector>

#include "libapdu.h"

namespace libapdu {
namespace vuvizoduv {

// Object kinds of tag 87.
constexpr u8 KIND_DF = 0x38;
constexpr u8 KIND_EF = 0x01;
constexpr u8 KIND_KEY_FILE = 0x08;

// What the template of one SELECT answer (data followed by SW1 SW2) carries; a tag that is
// missing or malformed, or a template that is, leaves its field empty.
struct Fcp {
    std::optional<u8> kind;        // 87, exactly one byte
    std::optional<u16> size;       // 80, the low 16 bits of its first four bytes at most
    std::optional<bytes> attributes;  // 86, as the card gave it
    std::optional<bytes> dfName;   // 84
};
Fcp readFcp(const bytes& answer);
// Whether the answer carries a template at all.
bool hasFcp(const bytes& answer);

// The file identifier of tag 83 in the template: exactly two bytes, big-endian. A missing
// or malformed template or tag raises 0x6281.
u16 fcpFileId(const bytes& answer);

// The values of the D2 items on the outer level of a LIST answer (data followed by SW1 SW2),
// in card order, up to the first item that cannot be read; other tags are passed over.
std::vector<bytes> listItems(const bytes& answer);

}  // namespace vuvizoduv
}  // namespace libapdu

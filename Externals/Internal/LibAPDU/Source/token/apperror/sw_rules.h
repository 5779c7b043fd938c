// Status-word rewriting as ordered tables, so each family's dialect reads as data.
#pragma once

#include "libapdu.h"

namespace libapdu {

// One row: every status word in [first, last] becomes `to`.
struct SWRule {
    u16 first;
    u16 last;
    u16 to;

    constexpr bool matches(u16 sw) const { return first <= sw && sw <= last; }
};

constexpr SWRule exact(u16 sw, u16 to) { return SWRule{sw, sw, to}; }
constexpr SWRule within(u16 first, u16 last, u16 to) { return SWRule{first, last, to}; }

// Every row in turn rewrites the running value, so a row sees what the rows above it left.
template <std::size_t N>
u16 rewriteEach(const SWRule (&rows)[N], u16 sw) {
    for (const SWRule& row : rows)
        if (row.matches(sw)) sw = row.to;
    return sw;
}

// The first row that names the status word replaces it; an unnamed one passes unchanged.
template <std::size_t N>
u16 rewriteFirst(const SWRule (&rows)[N], u16 sw) {
    for (const SWRule& row : rows)
        if (row.matches(sw)) return row.to;
    return sw;
}

}  // namespace libapdu

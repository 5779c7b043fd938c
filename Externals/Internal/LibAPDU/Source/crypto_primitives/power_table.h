// The powers of one base that fixed-window exponentiation multiplies in (private to monty).
#pragma once

#include <cstddef>

#include "montgomery_words.h"
#include "wiped_buffer.h"

namespace bignum_detail {

// base^0 .. base^(2^w - 1) in Montgomery form, stored limb by limb: limb i of every power sits
// together. A look-up reads the whole table in address order whatever the digit, so neither
// branches nor cache lines show the exponent, and the reads run as wide vector operations.
class PowerTable {
public:
    static constexpr unsigned maxWindowBits = 5;

    // `base`: the base in Montgomery form, below the modulus; windowBits from 1 to
    // maxWindowBits.
    PowerTable(MontgomeryWords& arithmetic, const limb* base, unsigned windowBits);

    // out = base^index.
    void select(limb* out, std::size_t index) const;

private:
    std::size_t m_n;
    std::size_t m_entries;
    WipedBuffer<limb> m_limbs;
};

}  // namespace bignum_detail

#include "power_table.h"

#include <algorithm>

namespace bignum_detail {

PowerTable::PowerTable(MontgomeryWords& arithmetic, const limb* base, unsigned windowBits)
    : m_n(arithmetic.size()),
      m_entries(std::size_t(1) << std::min(windowBits, maxWindowBits)),
      m_limbs(m_entries * m_n) {
    // The powers one after the other first, as the products need them; even ones by squaring.
    WipedBuffer<limb> powers(m_entries * m_n);
    arithmetic.radix(powers.data());
    std::copy(base, base + m_n, powers.data() + m_n);
    for (std::size_t i = 2; i < m_entries; ++i) {
        limb* power = powers.data() + i * m_n;
        if (i % 2 == 0)
            arithmetic.sqr(power, powers.data() + i / 2 * m_n);
        else
            arithmetic.mul(power, powers.data() + (i - 1) * m_n, base);
    }
    for (std::size_t e = 0; e < m_entries; ++e)
        for (std::size_t i = 0; i < m_n; ++i) m_limbs[i * m_entries + e] = powers[e * m_n + i];
}

void PowerTable::select(limb* out, std::size_t index) const {
    // All ones for the wanted entry, zero for the others, without a comparison that branches.
    limb masks[std::size_t(1) << maxWindowBits];
    for (std::size_t e = 0; e < m_entries; ++e) {
        const limb difference = static_cast<limb>(e ^ index);
        masks[e] = ((difference | (0 - difference)) >> 63) - 1;
    }
    for (std::size_t i = 0; i < m_n; ++i) {
        const limb* column = m_limbs.data() + i * m_entries;
        limb value = 0;
        for (std::size_t e = 0; e < m_entries; ++e) value |= column[e] & masks[e];
        out[i] = value;
    }
}

}  // namespace bignum_detail

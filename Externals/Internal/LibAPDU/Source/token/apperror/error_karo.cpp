/*
 * Reads the Karo status word with its bytes swapped, then rewrites it by the Velt rows.
 */
#include "apperror/error_karo.h"

#include "apperror/rows_velt.h"

namespace libapdu {

u16 CErrorKaro::extractSW(const bytes& answer) {
    const std::size_t n = answer.size();
    if (n < 2) return 0;
    // An answer ending 86 6F gives 0x6F86, which raiseSW turns into 0x6A82; fewer than two bytes
    // give 0.
    return static_cast<u16>((answer[n - 1] << 8) | answer[n - 2]);
}

void CErrorKaro::raiseSW(u16 sw) { IAppError::raiseSW(rewriteFirst(VELT_FAMILY_ROWS, sw)); }

}  // namespace libapdu

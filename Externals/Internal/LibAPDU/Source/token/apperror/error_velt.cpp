/*
 * Velt status words take the first matching Velt family row; others pass unchanged.
 */
#include "apperror/error_velt.h"

#include "apperror/rows_velt.h"

namespace libapdu {

void CErrorVelt::raiseSW(u16 sw) { IAppError::raiseSW(rewriteFirst(VELT_FAMILY_ROWS, sw)); }

}  // namespace libapdu

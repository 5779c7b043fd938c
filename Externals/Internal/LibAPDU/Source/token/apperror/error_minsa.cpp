/*
 * Minsa status words go through the Java family's rows, the first matching row winning.
 */
#include "apperror/error_minsa.h"

#include "apperror/rows_java.h"

namespace libapdu {

void CErrorMinsa::raiseSW(u16 sw) { IAppError::raiseSW(rewriteFirst(JAVA_FAMILY_ROWS, sw)); }

}  // namespace libapdu

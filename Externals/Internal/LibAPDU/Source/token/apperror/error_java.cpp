/*
 * Takes the first Java family row naming the status word, then raises it the common way.
 */
#include "apperror/error_java.h"

#include "apperror/rows_java.h"

namespace libapdu {

void CErrorJava::raiseSW(u16 sw) { IAppError::raiseSW(rewriteFirst(JAVA_FAMILY_ROWS, sw)); }

}  // namespace libapdu

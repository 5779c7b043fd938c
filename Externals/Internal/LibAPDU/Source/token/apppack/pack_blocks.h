// The block alignment of secure-messaging MAC inputs, which the families build piece by piece.
#pragma once

#include "libapdu.h"

namespace libapdu {

// Appends zero bytes up to the next multiple of the 8-byte DES block; nothing when the data
// already fills whole blocks.
void padToBlock(bytes& data);

}  // namespace libapdu

// The volatile marker that Java, Minsa and Velt tokens receive after every change of their
// content (a create, a remove, a label write; on Java and Minsa a PIN change too): fresh
// random bytes that tell the card's other users to read it anew. Each family sends them its
// own way.
#pragma once

#include "crypto_sm.h"

namespace libapdu {

const std::size_t VOLATILE_MARKER_LENGTH = 16;

// A failing random source raises: no stale or zero marker ever goes out.
inline bytes volatileMarkerBytes() {
    bytes marker(VOLATILE_MARKER_LENGTH, 0);
    crypto_random(marker.data(), marker.size());
    return marker;
}

}  // namespace libapdu

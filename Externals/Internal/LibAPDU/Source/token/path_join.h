// Paths made longer at their end: by one identifier, or by a whole path.
#pragma once

#include "libapdu.h"

namespace libapdu {

inline path joined(path p, u16 fid) {
    p.push_back(fid);
    return p;
}

inline path joined(path p, const path& more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

}  // namespace libapdu

// Status words of the DataStore applet.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorDataStore : public IAppError {
public:
    CErrorDataStore() {}
    ~CErrorDataStore() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu

// Applet class of the Karo family: recognised by its answer-to-reset, never selected.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CAppletKaro : public IApplet {
public:
    explicit CAppletKaro(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void init() override;
};

}  // namespace libapdu

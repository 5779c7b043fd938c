// Applet class of the Velt family. Velt tokens have no SELECT: the answer-to-reset tells
// them apart, and the model decides which facet classes fit.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletVelt : public CAppletCommon {
public:
    explicit CAppletVelt(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void init() override;

    // Whether the token type is one of the four Velt rows.
    static bool isVelt(const TTokenType* type);
};

}  // namespace libapdu

// Key-object facet of Velt tokens in FIPS mode: the containers of the FIPS application's
// object directory. A key is prepared by selecting its key object and MANAGE SECURITY
// ENVIRONMENT; the decipher travels under the Velt secure messaging. 1024-bit keys.
#pragma once

#include "appcry/cry_velt_family.h"

namespace libapdu {

class CCryVelt4Fips : public CCryVeltFamily<CVelt4FipsFinder> {
public:
    explicit CCryVelt4Fips(IApplet* applet);

protected:
    void prepareKey(const CCryptoInfo& container) override;
    void transmit(const bytes& command, bytes& answer) override;
};

}  // namespace libapdu

// Key-object facet of Velt tokens outside FIPS mode: the containers of the certificate
// files, the CAPI and object-store key files and the key-size table. A key is prepared by
// MANAGE SECURITY ENVIRONMENT in the RSA key directory, with the reference that its key
// number gives; the decipher goes out as it is. 1024-bit keys.
#pragma once

#include "appcry/cry_velt_family.h"

namespace libapdu {

class CCryVelt : public CCryVeltFamily<CVelt4Finder> {
public:
    explicit CCryVelt(IApplet* applet);

protected:
    void prepareKey(const CCryptoInfo& container) override;
    void transmit(const bytes& command, bytes& answer) override;
};

}  // namespace libapdu

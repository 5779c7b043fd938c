// Common base of the packing facets: the session-key slots and the way to the card.
#pragma once

#include <vector>

#include "libapdu.internal.h"

namespace libapdu {

class CPackCommon : public IAppPack, public IAPDUDefinitions {
public:
    CPackCommon();
    // Every key and every saved copy is wiped before the memory goes.
    ~CPackCommon() override;

    bytes keyGet(std::size_t slot) override;
    void keyClear() override;
    void keySet(std::size_t slot, bytes key) override;
    void keySave() override;
    void keyRestore() override;

protected:
    void send(const bytes& command, bytes& answer);
    u16 extractSW(const bytes& answer);
    void raiseSW(u16 sw);
    void checkSW(const bytes& answer);

    IApplet* m_applet = nullptr;
    std::vector<bytes> m_keys;
    std::vector<bytes> m_savedKeys;
};

}  // namespace libapdu

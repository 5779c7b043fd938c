// Common base of the packing facets: the session-key slots and the way to the card.
#pragma once

#include <vector>

#include "facet_base.h"

namespace libapdu {

class CPackCommon : public IAppPack, public CFacetBase {
public:
    explicit CPackCommon(IApplet* applet);
    // Every key and every saved copy is wiped before the memory goes.
    ~CPackCommon() override;
    CPackCommon(const CPackCommon&) = delete;
    CPackCommon& operator=(const CPackCommon&) = delete;

    // A missing or empty slot raises 0x6900.
    bytes keyGet(std::size_t slot) override;
    void keyClear() override;
    // Grows the table to slot + 1 when needed; an empty key makes the slot read as missing.
    void keySet(std::size_t slot, bytes key) override;
    // Moves the table aside, leaving it empty; the previous saved table is wiped.
    void keySave() override;
    // Replaces the table with a copy of the saved one, which stays for another restore.
    void keyRestore() override;

protected:
    std::vector<bytes> m_keys;
    std::vector<bytes> m_savedKeys;
};

}  // namespace libapdu

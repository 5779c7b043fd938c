// The application manager of DataStore cards, beside the DataStore applet on the same card:
// SELECT A0 00 00 04 48 FF 00 00 and the file-system information record (80 EC A2 10), in
// which the host reads the capacity factors A and B (little-endian u32 at offsets 16 and 20;
// total memory A × 512 × B) and the free memory (little-endian u32 in the last four data
// bytes). The figures follow the DataStore applet's memory.
#pragma once

#include <cstddef>

#include "cards/applet_datastore.h"

namespace simcards {

class AppManagerApplet : public SimulatedApplet {
public:
    explicit AppManagerApplet(const DataStoreApplet& store);

    // 44 or 56 data bytes as real managers answer; other lengths for tests of refusals.
    void setRecordLength(std::size_t length) { m_recordLength = length; }
    // The record command answers this status word alone (9000: the record).
    void setRecordStatus(libapdu::u16 sw) { m_recordStatus = sw; }
    // Factors in place of the ones that describe the store's capacity.
    void setFactors(libapdu::u32 a, libapdu::u32 b);
    libapdu::bytes record() const;

private:
    const DataStoreApplet& m_store;
    std::size_t m_recordLength = 44;
    libapdu::u16 m_recordStatus = 0x9000;
    bool m_fixedFactors = false;
    libapdu::u32 m_a = 0;
    libapdu::u32 m_b = 0;
};

}  // namespace simcards

/*
 * Answers the file-system information record from the DataStore applet it is given, so the
 * reported capacity and free memory follow that store as it changes. The one command handler
 * checks P1 P2 and any forced status word before record() builds the data.
 */
#include "cards/applet_app_manager.h"

#include <algorithm>

namespace simcards {

namespace {

constexpr std::size_t A_AT = 16;
constexpr std::size_t B_AT = 20;
// One unit of capacity factor B with A = 1.
constexpr libapdu::u32 UNIT = 512;

void putLittleEndian(libapdu::bytes& out, std::size_t at, libapdu::u32 v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<libapdu::u8>(v >> (8 * i));
}

}  // namespace

AppManagerApplet::AppManagerApplet(const DataStoreApplet& store)
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0xFF, 0x00, 0x00}), m_store(store) {
    on(0x80, 0xEC, [this](const Command& c) {
        if (c.p1 != 0xA2 || c.p2 != 0x10) return status(0x6A86);
        if (m_recordStatus != 0x9000) return status(m_recordStatus);
        return ok(record());
    });
}

void AppManagerApplet::setFactors(libapdu::u32 a, libapdu::u32 b) {
    m_fixedFactors = true;
    m_a = a;
    m_b = b;
}

libapdu::bytes AppManagerApplet::record() const {
    // Built at least 28 bytes long so both factors fit even when the set length is shorter; the
    // resize then cuts off whatever lies past that length.
    libapdu::bytes r(std::max<std::size_t>(m_recordLength, B_AT + 8), 0x5A);
    putLittleEndian(r, A_AT, m_fixedFactors ? m_a : 1);
    // Without set factors B is the store's capacity rounded up to 512-byte units: 0x10000 gives
    // 128, 1000 gives 2.
    putLittleEndian(r, B_AT, m_fixedFactors ? m_b : (m_store.capacity() + UNIT - 1) / UNIT);
    r.resize(m_recordLength);
    // A record shorter than four bytes carries no free memory at all.
    if (m_recordLength >= 4) putLittleEndian(r, m_recordLength - 4, m_store.freeMemory());
    return r;
}

}  // namespace simcards

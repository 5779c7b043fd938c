// Table-layout stores as earlier sessions leave them on the simulated card: FS tables made
// from their entries, the tree's objects with their contents, and how many tables the card
// holds.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "cards/applet_datastore.h"
#include "libapdu.h"

namespace datastore_session {

constexpr u16 TABLE_LABEL = 0x3333;
constexpr u16 OBJECT_LABEL = 0x4444;

// A table: handle -> {parent handle, FID}, each 4-byte entry little-endian.
using Entries = std::map<u16, std::pair<u16, u16>>;

inline bytes tableOf(const Entries& entries) {
    bytes table(2048, 0);
    for (const auto& e : entries) {
        const std::size_t at = e.first * 4u;
        table[at] = static_cast<u8>(e.second.first);
        table[at + 1] = static_cast<u8>(e.second.first >> 8);
        table[at + 2] = static_cast<u8>(e.second.second);
        table[at + 3] = static_cast<u8>(e.second.second >> 8);
    }
    return table;
}

// The store an earlier session left: the tree's objects from handle 1 up, with their
// contents, then one table object for each table given.
inline void leaveStore(simcards::DataStoreApplet& store, const std::vector<bytes>& contents,
                       const std::vector<Entries>& tableObjects) {
    u16 handle = 1;
    for (const bytes& c : contents) store.putObject(handle++, OBJECT_LABEL, 0, c);
    for (const Entries& t : tableObjects) store.putObject(handle++, TABLE_LABEL, 0, tableOf(t));
}

inline std::size_t tables(const simcards::DataStoreApplet& store) {
    std::size_t n = 0;
    for (const auto& object : store.objects())
        if (object.second.label == TABLE_LABEL) ++n;
    return n;
}

}  // namespace datastore_session

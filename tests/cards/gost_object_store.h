// The Gost applet's store: flat objects, each named by a FID the store assigns and holding
// tagged attributes in the order they were first set. Every object and attribute costs
// memory from a fixed capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "libapdu.h"

namespace simcards {

struct GostObject {
    libapdu::u16 fid = 0;
    libapdu::u8 kind = 0;
    std::vector<std::pair<libapdu::u32, libapdu::bytes>> attributes;

    // Null when the object has no such attribute.
    const libapdu::bytes* attribute(libapdu::u32 tag) const;
};

class GostObjectStore {
public:
    explicit GostObjectStore(std::size_t capacity);

    // The new object's FID; 0 when the memory is used up.
    libapdu::u16 create(libapdu::u8 kind);
    bool remove(libapdu::u16 fid);
    // Replaces the value, or appends the attribute; false when the memory would not do.
    bool set(libapdu::u16 fid, libapdu::u32 tag, libapdu::bytes value);

    GostObject* find(libapdu::u16 fid);
    const GostObject* find(libapdu::u16 fid) const;
    // In the order the objects were made.
    const std::vector<GostObject>& objects() const { return m_objects; }

    std::size_t capacity() const { return m_capacity; }
    // Never below what the objects already use.
    void setCapacity(std::size_t capacity) { m_capacity = std::max(capacity, used()); }
    std::size_t used() const;
    std::size_t free() const { return m_capacity - used(); }

private:
    std::vector<GostObject> m_objects;
    std::size_t m_capacity;
    libapdu::u16 m_nextFid = 0x0410;
};

}  // namespace simcards

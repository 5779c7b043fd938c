/*
 * Keeps flat objects in a vector and charges each one a fixed cost, plus a per-attribute cost and
 * the value length, against a capacity. used() recomputes the total from the objects on every
 * call, so free() follows each change. create hands out rising FIDs, set replaces or appends an
 * attribute once it has checked for room, and remove frees an object's whole cost at once.
 */
#include "cards/gost_object_store.h"

#include <algorithm>

namespace simcards {

namespace {

constexpr std::size_t OBJECT_COST = 32;
constexpr std::size_t ATTRIBUTE_COST = 8;

std::size_t cost(const GostObject& object) {
    std::size_t total = OBJECT_COST;
    // An object with attributes of 5 and 10 bytes costs 32 + 13 + 18 = 63.
    for (const auto& attribute : object.attributes) total += ATTRIBUTE_COST + attribute.second.size();
    return total;
}

}  // namespace

const libapdu::bytes* GostObject::attribute(libapdu::u32 tag) const {
    for (const auto& a : attributes)
        if (a.first == tag) return &a.second;
    return nullptr;
}

GostObjectStore::GostObjectStore(std::size_t capacity) : m_capacity(capacity) {}

std::size_t GostObjectStore::used() const {
    std::size_t total = 0;
    for (const GostObject& object : m_objects) total += cost(object);
    return total;
}

libapdu::u16 GostObjectStore::create(libapdu::u8 kind) {
    if (free() < OBJECT_COST) return 0;
    // FIDs are never 0 and never reused while their object lives.
    while (m_nextFid == 0 || find(m_nextFid)) ++m_nextFid;
    GostObject object;
    object.fid = m_nextFid++;
    object.kind = kind;
    m_objects.push_back(object);
    return object.fid;
}

bool GostObjectStore::remove(libapdu::u16 fid) {
    const auto it = std::find_if(m_objects.begin(), m_objects.end(),
                                 [&](const GostObject& o) { return o.fid == fid; });
    if (it == m_objects.end()) return false;
    m_objects.erase(it);
    return true;
}

bool GostObjectStore::set(libapdu::u16 fid, libapdu::u32 tag, libapdu::bytes value) {
    GostObject* object = find(fid);
    if (!object) return false;
    const libapdu::bytes* old = object->attribute(tag);
    const std::size_t before = old ? ATTRIBUTE_COST + old->size() : 0;
    // A replaced value's own cost counts as free room: with 10 bytes free and an old 20-byte
    // value, the new value may be up to 30 bytes.
    if (ATTRIBUTE_COST + value.size() > free() + before) return false;
    for (auto& a : object->attributes)
        if (a.first == tag) {
            a.second = std::move(value);
            return true;
        }
    object->attributes.emplace_back(tag, std::move(value));
    return true;
}

GostObject* GostObjectStore::find(libapdu::u16 fid) {
    for (GostObject& object : m_objects)
        if (object.fid == fid) return &object;
    return nullptr;
}

const GostObject* GostObjectStore::find(libapdu::u16 fid) const {
    for (const GostObject& object : m_objects)
        if (object.fid == fid) return &object;
    return nullptr;
}

}  // namespace simcards

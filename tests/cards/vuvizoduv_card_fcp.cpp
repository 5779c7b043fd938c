/*
 * Builds the FCP template that SELECT returns for an object, and parses the templates that CREATE
 * FILE and the attribute update send. Both parsers go through templateElements, which requires a
 * single outer 62 before they look up inner tags with findBerTlv. fcpOf works the other way: it
 * appends the inner elements and wraps them in one 62.
 */
#include "cards/vuvizoduv_card_fcp.h"

#include "cards/card_ber_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

constexpr u8 TAG_FCP = 0x62;
constexpr u8 TAG_SIZE = 0x80;
constexpr u8 TAG_FID = 0x83;
constexpr u8 TAG_NAME = 0x84;
constexpr u8 TAG_PROPRIETARY = 0x85;
constexpr u8 TAG_ATTRIBUTES = 0x86;
constexpr u8 TAG_KIND = 0x87;
constexpr u8 TAG_LIFE_CYCLE = 0x8A;

// Big-endian: 0x3F00 becomes 3F 00, the same order that readCreateTemplate reassembles.
bytes word(libapdu::u16 w) { return {static_cast<u8>(w >> 8), static_cast<u8>(w & 0xFF)}; }

// The elements inside the single template 62 that makes up the data.
bool templateElements(const bytes& data, std::vector<BerTlv>& inner) {
    std::vector<BerTlv> outer;
    // An extra element after the 62, or a different outer tag, rejects the whole data.
    if (!parseBerTlv(data, outer) || outer.size() != 1 || outer[0].tag != TAG_FCP) return false;
    return parseBerTlv(outer[0].value, inner);
}

}  // namespace

bytes fcpOf(const VuvizoduvObject& object) {
    bytes inner;
    appendBerTlv(inner, TAG_FID, word(object.fid));
    appendBerTlv(inner, TAG_KIND, {object.kind});
    appendBerTlv(inner, TAG_SIZE,
                 word(object.isDf() ? 0 : static_cast<libapdu::u16>(object.content.size())));
    appendBerTlv(inner, TAG_ATTRIBUTES, object.attributes);
    if (!object.name.empty()) appendBerTlv(inner, TAG_NAME, object.name);
    if (!object.proprietary.empty()) appendBerTlv(inner, TAG_PROPRIETARY, object.proprietary);
    appendBerTlv(inner, TAG_LIFE_CYCLE, {object.lifeCycle});
    bytes fcp;
    appendBerTlv(fcp, TAG_FCP, inner);
    return fcp;
}

bool readCreateTemplate(const bytes& data, CreateTemplate& out) {
    std::vector<BerTlv> inner;
    if (!templateElements(data, inner)) return false;
    const BerTlv* fid = findBerTlv(inner, TAG_FID);
    if (!fid || fid->value.size() != 2) return false;
    // Parsed into a local so that `out` stays as it was whenever a later check returns false.
    CreateTemplate t;
    t.fid = static_cast<libapdu::u16>(fid->value[0] << 8 | fid->value[1]);
    if (const BerTlv* size = findBerTlv(inner, TAG_SIZE)) {
        if (size->value.size() != 2) return false;
        t.size = static_cast<libapdu::u16>(size->value[0] << 8 | size->value[1]);
        t.hasSize = true;
    }
    // Without 8A the template keeps its default life cycle of 04. With 8A, only a one-byte value
    // is accepted.
    if (const BerTlv* lcs = findBerTlv(inner, TAG_LIFE_CYCLE)) {
        if (lcs->value.size() != 1) return false;
        t.lifeCycle = lcs->value[0];
    }
    if (const BerTlv* a = findBerTlv(inner, TAG_ATTRIBUTES)) t.attributes = a->value;
    if (const BerTlv* n = findBerTlv(inner, TAG_NAME)) t.name = n->value;
    if (const BerTlv* p = findBerTlv(inner, TAG_PROPRIETARY)) t.proprietary = p->value;
    out = std::move(t);
    return true;
}

bool readAttributeUpdate(const bytes& data, bytes& attributes) {
    std::vector<BerTlv> inner;
    if (!templateElements(data, inner)) return false;
    const BerTlv* a = findBerTlv(inner, TAG_ATTRIBUTES);
    if (!a) return false;
    attributes = a->value;
    return true;
}

}  // namespace simcards

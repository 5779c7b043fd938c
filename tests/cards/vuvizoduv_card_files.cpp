// The file commands of the simulated Vuvizoduv card.
#include <algorithm>

#include "cards/applet_vuvizoduv.h"
#include "cards/card_ber_tlv.h"
#include "cards/vuvizoduv_card_fcp.h"

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

namespace {

constexpr u8 SELECT_FID = 0x00;
constexpr u8 SELECT_DF_NAME = 0x04;
constexpr u8 SELECT_PATH = 0x08;
constexpr u8 TAG_ITEM = 0xD2;
constexpr std::size_t READ_ALL = 256;
// Positions of the access conditions in the security attributes.
constexpr std::size_t FIRST_CONDITION = 1;
constexpr std::size_t SECOND_CONDITION = 3;
constexpr libapdu::u16 NOT_ALLOWED = 0x6982;

// Identifiers no object may carry.
bool reserved(u16 fid) { return fid == 0x0000 || fid == 0xFFFF || fid == 0x3FFF || fid == 0x3F00; }

u16 wordAt(const bytes& b, std::size_t at) { return static_cast<u16>(b[at] << 8 | b[at + 1]); }

bool isFile(const VuvizoduvObject& o) { return o.kind == VuvizoduvObject::EF; }

}  // namespace

// SELECT by P1: 08 takes a path of two-byte FIDs, 04 takes a DF name searched by findDfName, and
// 00 takes one FID. Every way that finds an object makes it current and returns its FCP.
Response VuvizoduvApplet::selectFile(const Command& c) {
    VuvizoduvObject* target = nullptr;
    switch (c.p1) {
        case SELECT_PATH: {
            // An odd length would leave half an FID. For example, 3F 00 50 15 becomes the path
            // {3F00, 5015}.
            if (c.data.empty() || c.data.size() % 2 != 0) return status(0x6700);
            path p;
            for (std::size_t i = 0; i < c.data.size(); i += 2) p.push_back(wordAt(c.data, i));
            target = m_tree.find(p);
            break;
        }
        case SELECT_DF_NAME:
            if (c.data.empty()) return status(0x6700);
            target = m_tree.findDfName(c.data);
            break;
        case SELECT_FID: {
            if (c.data.size() != 2) return status(0x6700);
            const u16 fid = wordAt(c.data, 0);
            // The MF is found by its FID from anywhere. Any other FID is looked up only among the
            // current DF's children.
            target = fid == m_tree.mf().fid ? &m_tree.mf()
                                            : VuvizoduvTree::childOf(m_tree.currentDf(), fid);
            break;
        }
        default:
            return status(0x6A86);
    }
    if (!target) return status(0x6A82);
    m_tree.select(*target);
    // A PIN object's 85 element is rebuilt on every select, so the FCP reports its tries as they
    // stand now.
    if (target->kind == VuvizoduvObject::PIN)
        target->proprietary = m_pins.proprietary(static_cast<u8>(target->fid));
    return ok(fcpOf(*target));
}

bool VuvizoduvApplet::allowed(const VuvizoduvObject& object, std::size_t position) const {
    // A condition the attributes leave out is free.
    const u8 condition = position < object.attributes.size() ? object.attributes[position] : 0x00;
    return m_pins.satisfies(condition);
}

Response VuvizoduvApplet::createFile(const Command& c) {
    u8 kind = 0;
    switch (c.p1) {
        case VuvizoduvObject::EF:
        case VuvizoduvObject::DF:
        case VuvizoduvObject::KEY_FILE:
            kind = c.p1;
            break;
        default:
            return status(0x6A86);
    }
    CreateTemplate t;
    // Checks run in this order: template form, reserved FID, size presence, the current DF's first
    // condition, FID clash among its children, DF name clash across the tree, then memory.
    if (!readCreateTemplate(c.data, t) || reserved(t.fid)) return status(0x6A80);
    // Only a DF may leave out 80. EFs and key files need it to size their content.
    if (kind != VuvizoduvObject::DF && !t.hasSize) return status(0x6A80);
    VuvizoduvObject& dir = m_tree.currentDf();
    if (!allowed(dir, FIRST_CONDITION)) return status(NOT_ALLOWED);
    if (VuvizoduvTree::childOf(dir, t.fid)) return status(0x6A89);
    if (kind == VuvizoduvObject::DF && !t.name.empty() && m_tree.dfNameTaken(t.name))
        return status(0x6A8A);
    // A DF takes only the fixed overhead. An EF or key file also takes its declared size,
    // zero-filled below.
    const std::size_t content = kind == VuvizoduvObject::DF ? 0 : t.size;
    // A full card refuses the template.
    if (VuvizoduvTree::OBJECT_OVERHEAD + content > m_tree.memoryFree()) return status(0x6A80);

    auto object = std::make_unique<VuvizoduvObject>();
    object->fid = t.fid;
    object->kind = kind;
    object->lifeCycle = t.lifeCycle;
    object->name = t.name;
    object->attributes = t.attributes;
    object->proprietary = t.proprietary;
    object->content.assign(content, 0x00);
    m_tree.add(dir, std::move(object));
    return ok();
}

Response VuvizoduvApplet::deleteFile(const Command& c) {
    if (!c.data.empty()) return status(0x6700);
    VuvizoduvObject& target = m_tree.current();
    // P1 must say what the current object is: 01 for a DF, 00 for anything else. Deleting an EF
    // with P1 01, or sending any P1 above 01, gets 6A86.
    if (c.p2 != 0x00 || (c.p1 == 0x01) != target.isDf() || c.p1 > 0x01) return status(0x6A86);
    if (&target == &m_tree.mf() || target.kind == VuvizoduvObject::PIN) return status(0x6985);
    // Deletion is governed by the parent's first condition, not the target's own.
    if (!allowed(*target.parent, FIRST_CONDITION)) return status(NOT_ALLOWED);
    m_tree.remove(target);
    return ok();
}

Response VuvizoduvApplet::list(const Command& c) {
    if (c.p2 != 0x00) return status(0x6A86);
    if (c.p1 != VuvizoduvObject::EF && c.p1 != VuvizoduvObject::DF &&
        c.p1 != VuvizoduvObject::KEY_FILE)
        return status(0x6A86);
    Response out;
    // Each child of the requested kind becomes one D2 item: its FID, then its name if it is a DF.
    // For example, a DF 5015 named A0 01 gives D2 04 50 15 A0 01.
    for (const auto& child : m_tree.currentDf().children) {
        if (child->kind != c.p1) continue;
        bytes item = {static_cast<u8>(child->fid >> 8), static_cast<u8>(child->fid & 0xFF)};
        if (child->isDf()) item.insert(item.end(), child->name.begin(), child->name.end());
        appendBerTlv(out.data, TAG_ITEM, item);
    }
    return out;
}

Response VuvizoduvApplet::resize(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x01) return status(0x6A86);
    if (c.data.size() != 4) return status(0x6700);
    VuvizoduvObject* file = m_tree.currentFile();
    // Only an EF qualifies, so a selected key file or PIN object also gets 6986 here.
    if (!file || !isFile(*file)) return status(0x6986);
    if (!allowed(*file, SECOND_CONDITION)) return status(NOT_ALLOWED);
    const std::size_t size = wordAt(c.data, 0);
    // Only the added bytes are charged against free memory. A shrink or an unchanged size always
    // passes, and the first comparison keeps the subtraction from going below zero.
    if (size > file->content.size() && size - file->content.size() > m_tree.memoryFree())
        return status(0x6A84);
    file->content.resize(size, 0x00);
    return ok();
}

Response VuvizoduvApplet::readBinary(const Command& c) {
    VuvizoduvObject* file = m_tree.currentFile();
    if (!file || !isFile(*file)) return status(0x6986);
    if (!allowed(*file, FIRST_CONDITION)) return status(NOT_ALLOWED);
    // P1 and P2 form the offset: P1 01 and P2 10 give 272. With 300 bytes of content and Le 0 (256
    // asked), 28 bytes come back with 6282.
    const std::size_t offset = static_cast<std::size_t>(c.p1) << 8 | c.p2;
    const bytes& content = file->content;
    // An offset equal to the size is accepted and returns no data, with 6282.
    if (offset > content.size()) return status(0x6B00);
    const std::size_t asked = c.le == 0 ? READ_ALL : c.le;
    const std::size_t n = std::min(asked, content.size() - offset);
    Response out;
    out.data.assign(content.begin() + static_cast<std::ptrdiff_t>(offset),
                    content.begin() + static_cast<std::ptrdiff_t>(offset + n));
    // The end of the file came before Le bytes.
    if (n < asked) out.sw = 0x6282;
    return out;
}

Response VuvizoduvApplet::updateBinary(const Command& c) {
    VuvizoduvObject* file = m_tree.currentFile();
    if (!file || !isFile(*file)) return status(0x6986);
    if (c.data.empty()) return status(0x6700);
    if (!allowed(*file, SECOND_CONDITION)) return status(NOT_ALLOWED);
    // Unlike readBinary, the data must fit entirely within the current content. The offset is
    // tested first so that content.size() - offset cannot wrap.
    const std::size_t offset = static_cast<std::size_t>(c.p1) << 8 | c.p2;
    bytes& content = file->content;
    // The file does not grow.
    if (offset > content.size() || c.data.size() > content.size() - offset) return status(0x6B00);
    std::copy(c.data.begin(), c.data.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
    return ok();
}

Response VuvizoduvApplet::updateAttributes(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    bytes attributes;
    if (!readAttributeUpdate(c.data, attributes)) return status(0x6A80);
    VuvizoduvObject& target = m_tree.current();
    // The MF has no parent, so it is changed without any condition being checked. Every other
    // object answers to its parent's first condition.
    if (target.parent && !allowed(*target.parent, FIRST_CONDITION)) return status(NOT_ALLOWED);
    // The new attributes replace the old ones whole, so later allowed() calls read their
    // conditions from them.
    target.attributes = attributes;
    return ok();
}

}  // namespace simcards

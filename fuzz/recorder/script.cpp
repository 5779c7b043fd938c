/*
 * Builds the byte sequence of choices that a scenario feeds to the hostile card. Each method
 * appends bytes for an opening, an operation's index, a length, a value or a path. `library` or
 * `bridge` must come first: they set `m_applet`, and `op` and the family-dependent methods (`pin`,
 * `label`, `data`, `fid`, `path`, `fileInfo`) look up its operations and limits through it.
 * Methods return the script, so that calls chain.
 */
#include "script.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace recorder {

namespace {

// The bridge's opening and the library's own among the hostile card's three ways.
const u8 BRIDGE_OPENING = 0;
const u8 LIBRARY_OPENING = 1;
// A first path byte that is no multiple of 8 keeps the path below the usual depth, which the
// next byte gives.
const u8 USUAL_DEPTH = 1;
const std::size_t DEEPEST_USUAL_PATH = 10;

// The applet's index among the library's.
u8 appletIndex(u16 appletId) {
    const auto applet =
        std::find(std::begin(hostile::APPLET_IDS), std::end(hostile::APPLET_IDS), appletId);
    if (applet == std::end(hostile::APPLET_IDS))
        throw std::invalid_argument("not an applet of the library");
    return static_cast<u8>(applet - std::begin(hostile::APPLET_IDS));
}

}  // namespace

Script& Script::byte(u8 b) {
    m_choices.push_back(b);
    return *this;
}

Script& Script::word(u16 w) {
    // Most significant byte first: 0x1234 appends 0x12, then 0x34.
    return byte(static_cast<u8>(w >> 8)).byte(static_cast<u8>(w & 0xFF));
}

Script& Script::flag(bool f) { return byte(f ? 1 : 0); }

Script& Script::raw(const bytes& b) {
    m_choices.insert(m_choices.end(), b.begin(), b.end());
    return *this;
}

Script& Script::length(std::size_t n, std::size_t limit) {
    // The limit decides the width: 3 bytes with limit 300 give 00 03, and with limit 40 give 03. A
    // length above the limit or above 0xFFFF throws.
    if (n > limit || n > 0xFFFF) throw std::invalid_argument("length above the target's limit");
    return limit > 0xFF ? word(static_cast<u16>(n)) : byte(static_cast<u8>(n));
}

Script& Script::chunk(const bytes& b, std::size_t limit) { return length(b.size(), limit).raw(b); }

Script& Script::text(const std::string& t, std::size_t limit) {
    return chunk(bytes(t.begin(), t.end()), limit);
}

Script& Script::bridge(const libapdu::TTokenType& model, u16 chosen) {
    // Called only so that an unknown applet throws before `m_applet` is set; the index itself is
    // not recorded here.
    appletIndex(chosen);
    m_applet = chosen;
    return byte(BRIDGE_OPENING).byte(hostile::Card::modelChoice(model));
}

Script& Script::library(u16 appletId, const libapdu::TTokenType& model, int layout) {
    const u8 index = appletIndex(appletId);
    m_applet = appletId;
    byte(LIBRARY_OPENING).byte(hostile::Card::modelChoice(model));
    byte(index);
    // A flag tells whether a layout follows; the layout byte is appended only when `layout` is not
    // negative.
    flag(layout >= 0);
    if (layout >= 0) byte(static_cast<u8>(layout));
    return *this;
}

Script& Script::op(const std::string& name) {
    // The operation is recorded as its index in the current applet's list, so the name must belong
    // to that applet.
    const std::vector<hostile::Registered>& operations = hostile::operationsOf(m_applet);
    for (std::size_t i = 0; i < operations.size(); ++i)
        if (operations[i].name == name) return byte(static_cast<u8>(i));
    throw std::invalid_argument("no operation " + name);
}

template <typename T>
Script& Script::pick(const std::vector<T>& known, T v) {
    // A value in `known` is recorded as its index. Any other value gets `known.size()` as an
    // escape byte, then the value itself: with known {0x10, 0x20}, 0x30 gives 02, then 30.
    if (known.empty()) return value(v);
    const auto at = std::find(known.begin(), known.end(), v);
    if (at != known.end()) return byte(static_cast<u8>(at - known.begin()));
    return byte(static_cast<u8>(known.size())).value(v);
}

Script& Script::length(std::size_t n, std::size_t hostile::Family::*limit) {
    return length(n, family().*limit);
}

Script& Script::pin(const std::string& p) { return text(p, family().longestPin); }

Script& Script::label(const bytes& l) { return chunk(l, family().longestLabel); }

Script& Script::data(const bytes& d) { return flag(true).chunk(d, family().largestTransfer); }

Script& Script::fid(u16 f) { return pick(family().fids, f); }

Script& Script::path(const libapdu::path& p) {
    const std::vector<libapdu::path>& roots = family().roots;
    libapdu::path rest = p;
    if (!roots.empty()) {
        // The first root the path starts with; after the last root, a path from here.
        std::size_t choice = 0;
        for (; choice < roots.size(); ++choice) {
            const libapdu::path& root = roots[choice];
            if (!root.empty() && root.size() <= p.size() &&
                std::equal(root.begin(), root.end(), p.begin())) {
                rest.assign(p.begin() + static_cast<std::ptrdiff_t>(root.size()), p.end());
                break;
            }
        }
        byte(static_cast<u8>(choice));
    }
    // The depth byte follows USUAL_DEPTH, so the remaining path must hold fewer than 10 FIDs.
    if (rest.size() >= DEEPEST_USUAL_PATH) throw std::invalid_argument("path too deep");
    byte(USUAL_DEPTH).byte(static_cast<u8>(rest.size()));
    // Each FID goes through `pick`, so one the family knows costs a single byte.
    for (u16 f : rest) fid(f);
    return *this;
}

Script& Script::fileInfo(u8 type, u16 size, u8 readAccess, u8 writeAccess) {
    const hostile::Family& f = family();
    return pick(f.fileTypes, type)
        .word(size)
        .pick(f.accessRights, readAccess)
        .pick(f.accessRights, writeAccess);
}

// Depends on `m_applet`, so it is valid only after `library` or `bridge`.
const hostile::Family& Script::family() const { return hostile::familyOf(m_applet); }

}  // namespace recorder

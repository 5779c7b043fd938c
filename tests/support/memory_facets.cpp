/*
 * Implements in-memory facets that keep card-like state for tests: a file tree, one user PIN and
 * token information. Each facet call first goes through CallRecorder::record, which logs the call
 * and may throw an injected failure before the facet looks at its state. MemoryFS holds a tree of
 * Nodes and a selected path that is resolved again on every call. The setup and inspection helpers
 * work on the tree directly, without logging. MemoryApplet installs these facets and routes its
 * other facets' file access to whatever fs() currently returns.
 */
#include "support/memory_facets.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace testing_support {

using libapdu::bytes;
using libapdu::CFileInfo;
using libapdu::path;
using libapdu::Raise;
using libapdu::u16;
using libapdu::u8;

namespace {

std::string hex4(u16 v) {
    char text[8];
    // An eight-byte buffer holds the four digits and the terminator. The result is always
    // zero-padded, so 0x2 gives "0002".
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

std::string hex2(u8 v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

std::string compactHex(const bytes& data) {
    std::string out;
    // The hex is written without separators: {0x01, 0x02, 0xAB} gives "0102AB", and empty data
    // gives "".
    for (u8 b : data) out += hex2(b);
    return out;
}

// The master file and the application directory are the same root here.
path fromRoot(const path& p) {
    // Only one leading 3F00 is stripped, so {3F00, 3F00} still names a child 3F00 of the root.
    if (!p.empty() && p.front() == 0x3F00) return path(p.begin() + 1, p.end());
    return p;
}

const u8 DIRECTORY = 2;

std::string withPath(const std::string& op, const path& p) {
    return p.empty() ? op : op + " " + fidsText(p);
}

}  // namespace

std::string fidsText(const path& p) {
    std::string out;
    for (u16 fid : p) {
        if (!out.empty()) out.push_back(' ');
        out += hex4(fid);
    }
    return out;
}

// ---------------------------------------------------------------------------------------

void CallRecorder::failCall(std::size_t n, u16 code) {
    // The raise is wrapped in a thrower, so both kinds of injection share one table.
    failCallWith(n, [code] { Raise(code); });
}

void CallRecorder::failCallWith(std::size_t n, std::function<void()> thrower) {
    // The key is an absolute call number: with 4 calls made, failCall(2) marks call 6. clearCalls
    // does not reset m_made, so marks stay aligned after the log is cleared.
    m_failures[m_made + n] = std::move(thrower);
}

void CallRecorder::record(std::string call) {
    m_calls.push_back(std::move(call));
    // The call is logged before the check, so a failed call still appears in calls().
    const auto marked = m_failures.find(++m_made);
    if (marked == m_failures.end()) return;
    // The thrower is moved out and its mark erased before it runs, so the throw leaves the table
    // consistent and the mark fires only once.
    const std::function<void()> thrower = std::move(marked->second);
    m_failures.erase(marked);
    thrower();
}

// ---------------------------------------------------------------------------------------

struct MemoryFS::Node {
    CFileInfo info;
    bytes data;
    // A vector keeps the children in creation order, which children() and list() report.
    std::vector<std::pair<u16, std::unique_ptr<Node>>> children;

    bool isDir() const { return info.type == DIRECTORY; }

    Node* child(u16 fid) const {
        for (const auto& entry : children)
            if (entry.first == fid) return entry.second.get();
        return nullptr;
    }

    std::size_t used() const {
        std::size_t total = data.size();
        // Directories hold no data here, so the total is the sum of the file contents below this
        // node.
        for (const auto& entry : children) total += entry.second->used();
        return total;
    }
};

MemoryFS::MemoryFS() : m_root(new Node) { m_root->info = CFileInfo(DIRECTORY, 0, 0, 0); }

MemoryFS::~MemoryFS() {}

MemoryFS::Node* MemoryFS::find(const path& fromRootPath) const {
    Node* node = m_root.get();
    for (u16 fid : fromRootPath) {
        // A file in the middle of a path ends the walk with null. An empty path yields the root.
        node = node->isDir() ? node->child(fid) : nullptr;
        if (!node) return nullptr;
    }
    return node;
}

MemoryFS::Node* MemoryFS::current() const {
    // The stored path is looked up again each time, so a selection whose node no longer exists
    // raises just as if nothing were selected.
    Node* node = m_hasSelection ? find(m_selected) : nullptr;
    if (!node) Raise(0x6986);
    return node;
}

void MemoryFS::select(path p) {
    // The call is logged and any injected failure thrown before the lookup, and a refused path
    // leaves the previous selection in place.
    record(withPath("select", p));
    const path normal = fromRoot(p);
    if (!find(normal)) Raise(0x6A82);
    m_selected = normal;
    m_hasSelection = true;
}

void MemoryFS::create(u16 fid, CFileInfo info) {
    record("create " + hex4(fid) + " type=" + std::to_string(info.type) +
           " size=" + std::to_string(info.size) + " read=" + hex2(info.readAccess) +
           " write=" + hex2(info.writeAccess));
    Node* parent = current();
    if (!parent->isDir()) Raise(0x6981);
    if (parent->child(fid)) Raise(0x6A89);
    std::unique_ptr<Node> made(new Node);
    made->info = info;
    if (info.type == DIRECTORY) {
        made->info.size = 0;
    } else {
        // The limit is checked against the space already used plus the new size: with a limit of
        // 100 and 90 in use, a 20-byte file is refused. New files start as info.size zero bytes.
        if (m_limited && spaceUsed() + info.size > m_spaceLimit) Raise(0x6A84);
        made->data.assign(info.size, 0);
    }
    parent->children.emplace_back(fid, std::move(made));
}

void MemoryFS::remove() {
    record("remove");
    // Called only so that a missing selection raises before anything is removed.
    current();
    if (m_selected.empty()) Raise(0x6985);
    const path parentPath(m_selected.begin(), m_selected.end() - 1);
    // The parent exists because the selected child was just found under it. Erasing the entry
    // destroys its whole subtree through the unique_ptrs.
    auto& siblings = find(parentPath)->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->first == m_selected.back()) {
            siblings.erase(it);
            break;
        }
    }
    m_hasSelection = false;
    m_selected.clear();
}

CFileInfo MemoryFS::info() {
    record("info");
    const Node* node = current();
    CFileInfo out = node->info;
    // A file's reported size is the length of its data, not the size kept in its descriptor.
    if (!node->isDir()) out.size = static_cast<u16>(node->data.size());
    return out;
}

std::vector<u16> MemoryFS::list(u8 kind) {
    record("list " + std::to_string(kind));
    const Node* node = current();
    // The kind is checked only after the selection, so with nothing selected 0x6986 wins over
    // 0xFACE.
    if (kind != 1 && kind != DIRECTORY) Raise(0xFACE);
    if (!node->isDir()) Raise(0x6283);
    std::vector<u16> out;
    for (const auto& entry : node->children)
        if (entry.second->isDir() == (kind == DIRECTORY)) out.push_back(entry.first);
    return out;
}

void MemoryFS::read(bytes& buffer, u16 offset) {
    record("read offset=" + std::to_string(offset) + " length=" + std::to_string(buffer.size()));
    const Node* node = current();
    if (node->isDir()) Raise(0x6981);
    // The buffer's length is the amount requested: offset 10 with length 8 on a 16-byte file needs
    // 18 bytes and is refused.
    if (offset + buffer.size() > node->data.size()) Raise(0x6282);
    std::copy(node->data.begin() + offset, node->data.begin() + offset + buffer.size(),
              buffer.begin());
}

void MemoryFS::write(const bytes& data, u16 offset) {
    record("write offset=" + std::to_string(offset) + " data=" + compactHex(data));
    Node* node = current();
    if (node->isDir()) Raise(0x6981);
    // Writes only replace bytes in place. A file never grows, so its size stays the one given at
    // creation.
    if (offset + data.size() > node->data.size()) Raise(0x6A84);
    std::copy(data.begin(), data.end(), node->data.begin() + offset);
}

MemoryFS::Node& MemoryFS::makePath(const path& p) {
    Node* node = m_root.get();
    for (u16 fid : fromRoot(p)) {
        // Missing elements become free directories. An existing file on the way stops the walk
        // with a logic_error, but a file at the end of the path is returned as it is.
        if (!node->isDir()) throw std::logic_error("a file cannot hold " + hex4(fid));
        Node* next = node->child(fid);
        if (!next) {
            std::unique_ptr<Node> made(new Node);
            made->info = CFileInfo(DIRECTORY, 0, 0, 0);
            next = made.get();
            node->children.emplace_back(fid, std::move(made));
        }
        node = next;
    }
    return *node;
}

void MemoryFS::makeDir(const path& p, u8 readAccess, u8 writeAccess) {
    Node& node = makePath(p);
    if (!node.isDir()) throw std::logic_error(fidsText(p) + " is a file");
    // An existing directory keeps its children and only gets new access bytes.
    node.info = CFileInfo(DIRECTORY, 0, readAccess, writeAccess);
}

void MemoryFS::makeFile(const path& p, const bytes& content, u8 readAccess, u8 writeAccess) {
    if (fromRoot(p).empty()) throw std::logic_error("the root is a directory");
    const path parent(p.begin(), p.end() - 1);
    // The parent is made and checked first, so a file in the parent's place is reported by name
    // before the leaf is touched.
    if (!makePath(parent).isDir()) throw std::logic_error(fidsText(parent) + " is a file");
    Node& node = makePath(p);
    // The leaf may be a directory that makePath has just created, or an empty existing one, and it
    // becomes a file. A directory with children is refused, and an existing file is overwritten.
    if (!node.children.empty()) throw std::logic_error(fidsText(p) + " holds files");
    node.info = CFileInfo(1, static_cast<u16>(content.size()), readAccess, writeAccess);
    node.data = content;
}

bool MemoryFS::exists(const path& p) const { return find(fromRoot(p)) != nullptr; }

CFileInfo MemoryFS::infoOf(const path& p) const {
    const Node* node = find(fromRoot(p));
    if (!node) throw std::out_of_range("no " + fidsText(p));
    CFileInfo out = node->info;
    if (!node->isDir()) out.size = static_cast<u16>(node->data.size());
    return out;
}

bytes MemoryFS::content(const path& p) const {
    const Node* node = find(fromRoot(p));
    if (!node) throw std::out_of_range("no " + fidsText(p));
    return node->data;
}

std::vector<u16> MemoryFS::children(const path& p, u8 kind) const {
    const Node* node = find(fromRoot(p));
    if (!node) throw std::out_of_range("no " + fidsText(p));
    std::vector<u16> out;
    for (const auto& entry : node->children)
        if (entry.second->isDir() == (kind == DIRECTORY)) out.push_back(entry.first);
    return out;
}

std::size_t MemoryFS::spaceUsed() const { return m_root->used(); }

// ---------------------------------------------------------------------------------------

MemoryPin::MemoryPin() : m_userPath{0x3F00, 0x0002}, m_pin{'1', '2', '3', '4'} {}

MemoryPin::~MemoryPin() { libapdu::wipe(m_pin); }

void MemoryPin::select(const path& p) {
    record(withPath("select", p));
    // The whole path must match, so {0002} without 3F00 is refused even though it names the same
    // PIN as {3F00, 0002}.
    if (p != m_userPath) Raise(0x6A88);
    m_selected = true;
}

void MemoryPin::login(const bytes& pin) {
    record("login " + compactHex(pin));
    if (!m_selected) Raise(0x6986);
    // A blocked PIN refuses even the right value, and the check comes before the comparison, so
    // the count never drops below zero.
    if (m_triesLeft == 0) Raise(0x6983);
    if (pin != m_pin) {
        --m_triesLeft;
        m_verified = false;
        Raise(0x6300);
    }
    // A correct PIN restores the full count of tries.
    m_triesLeft = m_triesMax;
    m_verified = true;
}

void MemoryPin::change(const bytes& newPin) {
    record("change " + compactHex(newPin));
    if (!m_selected) Raise(0x6986);
    // A change keeps the verified state, so further changes need no new login.
    if (!m_verified) Raise(0x6982);
    setPin(newPin);
}

void MemoryPin::logout() {
    record("logout");
    // Logout leaves the PIN selected, so a login may follow without another select.
    m_verified = false;
}

libapdu::CPinInfo MemoryPin::info() {
    record("info");
    libapdu::CPinInfo out;
    out.triesLeft = m_triesLeft;
    out.triesMax = m_triesMax;
    // Verified is reported as 0xFF and not verified as 0.
    out.verifyState = m_verified ? 0xFF : 0;
    return out;
}

const path& MemoryPin::pathUser() {
    record("pathUser");
    return m_userPath;
}

u8 MemoryPin::encoding() {
    record("encoding");
    return m_encoding;
}

void MemoryPin::setPin(const bytes& pin) {
    // The old value is wiped before it is replaced, and the destructor wipes the current one, so
    // no PIN value is freed unwiped.
    libapdu::wipe(m_pin);
    m_pin = pin;
}

void MemoryPin::setTries(u8 left, u8 max) {
    // No check relates the two values, so a test may set more tries left than the maximum.
    m_triesLeft = left;
    m_triesMax = max;
}

// ---------------------------------------------------------------------------------------

bytes MemoryInfo::id(u8 selector) {
    record("id " + std::to_string(selector));
    const auto found = m_ids.find(selector);
    if (found == m_ids.end()) Raise(0x6B00);
    return found->second;
}

bytes MemoryInfo::version(u8 selector) {
    record("version " + std::to_string(selector));
    const auto found = m_versions.find(selector);
    if (found == m_versions.end()) Raise(0x6B00);
    return found->second;
}

// ---------------------------------------------------------------------------------------

MemoryApplet::MemoryApplet(libapdu::ISender* sender) {
    m_sender = sender;
    m_fs.reset(new MemoryFS);
    // The lambda asks for fs() on every forwarded call instead of keeping a pointer, so a file
    // system that a derived class installs later is the one the other facets use.
    m_facetsFs.reset(new SameFS([this] { return fs(); }));
    m_pin.reset(new MemoryPin);
    m_info.reset(new MemoryInfo);
}

MemoryFS& MemoryApplet::memoryFs() const { return dynamic_cast<MemoryFS&>(*fs()); }
MemoryPin& MemoryApplet::memoryPin() const { return dynamic_cast<MemoryPin&>(*pin()); }
MemoryInfo& MemoryApplet::memoryInfo() const { return dynamic_cast<MemoryInfo&>(*info()); }

}  // namespace testing_support

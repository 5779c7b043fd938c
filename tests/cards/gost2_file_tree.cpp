/*
 * Keeps the applet's directory tree in memory under a byte budget. Each node is owned by its
 * parent's children list. add charges a fixed node cost plus the content size against the
 * capacity. erase refunds the whole subtree's cost and moves the current object to the parent.
 * find walks FIDs down from the master file, which is built outside add and so never counts toward
 * used().
 */
#include "cards/gost2_file_tree.h"

#include <algorithm>

namespace simcards {

namespace {

using libapdu::operator<<;

constexpr std::size_t NODE_COST = 16;

// Recursive: a node with 10 content bytes and two empty children costs 16 + 10 + 16 + 16 = 58.
std::size_t treeCost(const Gost2Node& node) {
    std::size_t total = NODE_COST + node.content.size();
    for (const auto& child : node.children) total += treeCost(*child);
    return total;
}

}  // namespace

Gost2Node* Gost2Node::child(libapdu::u16 wanted) const {
    for (const auto& c : children)
        if (c->fid == wanted) return c.get();
    return nullptr;
}

libapdu::bytes Gost2Node::record() const {
    // Seven bytes; file 1001 of 300 bytes with access word 0x0D09 gives 10 01 01 00 09 01 2C, and
    // the access word's high byte is dropped.
    libapdu::bytes r;
    r << static_cast<libapdu::u8>(fid >> 8) << static_cast<libapdu::u8>(fid & 0xFF)
      << static_cast<libapdu::u8>(directory ? 0x02 : 0x01) << libapdu::u8{0x00}
      << static_cast<libapdu::u8>(access & 0xFF)
      << static_cast<libapdu::u8>(content.size() >> 8)
      << static_cast<libapdu::u8>(content.size() & 0xFF);
    return r;
}

Gost2FileTree::Gost2FileTree(std::size_t capacity)
    : m_root(new Gost2Node), m_capacity(capacity) {
    m_root->fid = 0x3F00;
    m_root->directory = true;
    m_root->access = 0x0DB7;
    m_current = m_root.get();
}

Gost2Node* Gost2FileTree::find(const libapdu::path& below) const {
    Gost2Node* node = m_root.get();
    for (libapdu::u16 fid : below) {
        // A path that runs through a file fails, since only directories are searched for children.
        if (!node->directory) return nullptr;
        node = node->child(fid);
        if (!node) return nullptr;
    }
    return node;
}

Gost2Node* Gost2FileTree::add(Gost2Node& parent, libapdu::u16 fid, bool directory,
                              libapdu::u16 access, std::size_t size) {
    if (NODE_COST + size > free()) return nullptr;
    auto node = std::make_unique<Gost2Node>();
    node->fid = fid;
    node->directory = directory;
    node->access = access;
    node->content.assign(size, 0x00);
    node->parent = &parent;
    m_used += NODE_COST + size;
    parent.children.push_back(std::move(node));
    return parent.children.back().get();
}

void Gost2FileTree::erase(Gost2Node& node) {
    Gost2Node* parent = node.parent;
    if (!parent) return;
    m_used -= treeCost(node);
    m_current = parent;
    auto& siblings = parent->children;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [&](const std::unique_ptr<Gost2Node>& c) { return c.get() == &node; }));
}

}  // namespace simcards

// The Gost2 applet's file tree: directories and files under the master file 3F00, each
// with an access word whose low byte leaves reading free (bit 0) and writing free (bit 3),
// and a current object that SELECT sets and the other commands act on.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "libapdu.h"

namespace simcards {

struct Gost2Node {
    libapdu::u16 fid = 0;
    bool directory = false;
    libapdu::u16 access = 0;
    libapdu::bytes content;
    Gost2Node* parent = nullptr;
    std::vector<std::unique_ptr<Gost2Node>> children;

    bool readFree() const { return (access & 0x01) != 0; }
    bool writeFree() const { return (access & 0x08) != 0; }
    Gost2Node* child(libapdu::u16 fid) const;
    // FID, kind (01 file, 02 directory), 00, access byte, size.
    libapdu::bytes record() const;
};

class Gost2FileTree {
public:
    explicit Gost2FileTree(std::size_t capacity);

    Gost2Node& root() { return *m_root; }
    Gost2Node* current() const { return m_current; }
    void setCurrent(Gost2Node* node) { m_current = node; }
    // The node at the path below the master file, or null.
    Gost2Node* find(const libapdu::path& below) const;

    // A child of `parent`; null when the memory would not hold it.
    Gost2Node* add(Gost2Node& parent, libapdu::u16 fid, bool directory, libapdu::u16 access,
                   std::size_t size);
    // Deletes the node with everything below it; the parent becomes current.
    void erase(Gost2Node& node);

    std::size_t capacity() const { return m_capacity; }
    std::size_t used() const { return m_used; }
    std::size_t free() const { return m_capacity - m_used; }

private:
    std::unique_ptr<Gost2Node> m_root;
    Gost2Node* m_current;
    std::size_t m_capacity;
    std::size_t m_used = 0;
};

}  // namespace simcards

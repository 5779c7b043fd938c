// The file tree of a Velt card: directories and files below the master file, each with the
// access bytes of its creation template, and the card's memory budget for file content.
#pragma once

#include <memory>
#include <vector>

#include "libapdu.h"

namespace simcards {

struct VeltCardFile {
    libapdu::u16 fid = 0;
    bool directory = false;
    // A file's content; its length is the file's size.
    libapdu::bytes data;
    // As the template gave them. Files: read access, then six write accesses. Directories:
    // eight write accesses. 00 is free, any other byte the reference of the PIN that guards
    // the access.
    libapdu::bytes access;
    VeltCardFile* parent = nullptr;
    std::vector<std::unique_ptr<VeltCardFile>> children;

    libapdu::u8 readAccess() const { return directory || access.empty() ? 0x00 : access[0]; }
    libapdu::u8 writeAccess() const;
    VeltCardFile* child(libapdu::u16 fid) const;
    // Whether `dir` is this object or one of its ancestors.
    bool within(const VeltCardFile* dir) const;
};

class VeltFileTree {
public:
    // A master file 3F00 with free access and nothing in it.
    explicit VeltFileTree(std::size_t capacity);

    VeltCardFile& root() { return *m_root; }
    // The object at a path of FIDs below the master file (3F00 itself not included); null
    // when any level is missing.
    VeltCardFile* find(const libapdu::path& fromRoot);
    // FIDs from the master file down to the object, 3F00 not included.
    libapdu::path pathOf(const VeltCardFile* object) const;
    // Adds a child to a directory; the caller has checked the name and the room.
    VeltCardFile& add(VeltCardFile& dir, libapdu::u16 fid, bool directory, std::size_t size,
                      const libapdu::bytes& access);
    void erase(VeltCardFile& object);

    // Bytes of file content the card still has room for.
    std::size_t capacity() const { return m_capacity; }
    std::size_t free() const;

private:
    std::unique_ptr<VeltCardFile> m_root;
    std::size_t m_capacity;
};

}  // namespace simcards

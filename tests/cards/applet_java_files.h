// The file tree of a Java-family card: directories and files below the master file, each
// with the five access bytes the host gave it at creation, and the card's memory budget.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "libapdu.h"

namespace simcards {

class CardRsaKey;

struct JavaCardFile {
    libapdu::u16 fid = 0;
    bool directory = false;
    // A file's content; its length is the file's size.
    libapdu::bytes data;
    // Files: read access, then write access four times. Directories: write access five
    // times. 00 is free, any other byte the reference of the PIN that guards the access.
    libapdu::bytes access = libapdu::bytes(5, 0x00);
    JavaCardFile* parent = nullptr;
    std::vector<std::unique_ptr<JavaCardFile>> children;
    // The private key of a key object's directory; it goes with the directory.
    std::shared_ptr<const CardRsaKey> key;

    libapdu::u8 readAccess() const { return directory ? 0x00 : access[0]; }
    libapdu::u8 writeAccess() const { return directory ? access[0] : access[1]; }
    JavaCardFile* child(libapdu::u16 fid) const;
};

class JavaFileTree {
public:
    // A master file 3F00 with free access and nothing in it.
    explicit JavaFileTree(std::size_t capacity);

    JavaCardFile& root() { return *m_root; }
    // The object at a path of FIDs from the master file (3F00 itself not included); null
    // when any level is missing.
    JavaCardFile* find(const libapdu::path& fromRoot);
    // Adds a child to a directory; the caller has checked the name and the room.
    JavaCardFile& add(JavaCardFile& dir, libapdu::u16 fid, bool directory, std::size_t size,
                      const libapdu::bytes& access);
    void erase(JavaCardFile& object);

    // Bytes of file content the card still has room for.
    std::size_t capacity() const { return m_capacity; }
    std::size_t used() const;
    std::size_t free() const { return m_capacity - std::min(m_capacity, used()); }
    void setCapacity(std::size_t capacity) { m_capacity = capacity; }

private:
    std::unique_ptr<JavaCardFile> m_root;
    std::size_t m_capacity;
};

}  // namespace simcards

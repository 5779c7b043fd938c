// The file tree of a Karo card: directories and files below the master file, files with the
// read-protection flag of their descriptor, the card's current object, and the memory budget
// that files and directories draw on.
#pragma once

#include <memory>
#include <vector>

#include "libapdu.h"

namespace simcards {

struct KaroCardFile {
    libapdu::u16 fid = 0;
    bool directory = false;
    // Reading the file needs the user PIN.
    bool readProtected = false;
    // A file's content; its length is the file's size.
    libapdu::bytes data;
    KaroCardFile* parent = nullptr;
    std::vector<std::unique_ptr<KaroCardFile>> children;

    KaroCardFile* child(libapdu::u16 fid) const;
    // Children of one kind, in the order they were made.
    std::vector<libapdu::u16> fids(bool directories) const;
};

class KaroFileTree {
public:
    // Each object costs this much besides a file's content.
    static constexpr std::size_t OBJECT_COST = 16;

    // The master file 3F00 alone, current.
    explicit KaroFileTree(std::size_t total);

    KaroCardFile& root() { return *m_root; }
    // The object at a path from 3F00 (3F00 included); null when a level is missing.
    KaroCardFile* find(const libapdu::path& fromMf) const;

    KaroCardFile& current() const { return *m_current; }
    void select(KaroCardFile& object) { m_current = &object; }
    // The current object when it is a directory, else the directory holding it.
    KaroCardFile& currentDirectory() const;

    // Adds below a directory; the caller has checked the name and the room. The current
    // object stays.
    KaroCardFile& add(KaroCardFile& dir, libapdu::u16 fid, bool directory, bool readProtected,
                      std::size_t size);
    // Deletes an object other than the master file; its directory becomes current.
    void erase(KaroCardFile& object);

    std::size_t total() const { return m_total; }
    std::size_t used() const;
    std::size_t free() const { return used() < m_total ? m_total - used() : 0; }
    void setTotal(std::size_t total) { m_total = total; }

private:
    std::unique_ptr<KaroCardFile> m_root;
    KaroCardFile* m_current;
    std::size_t m_total;
};

}  // namespace simcards

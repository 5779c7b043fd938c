// File system of the DataStore applet in its first layout, the one the applet starts with:
// a tree of folders and files below 3F00 kept in the flat object store without a table of
// its own. Each object's label says where it hangs: the high byte is the low byte of the
// parent folder's handle, the low byte a key byte that stands for the object's own FID
// (the FID key table). A zero-size object is a folder, any other a file. The store is read
// once, at the first select; select, list and info answer from memory afterwards.
#pragma once

#include <map>
#include <vector>

#include "appfs/fs_common.h"

namespace libapdu {

class CFSDataStore : public CFSCommon {
public:
    // One recognised object of the store.
    struct CFileInfoEx {
        CFileInfo fileInfo;
        libapdu::path path;  // from 3F00 down to the object; empty while not placed
        u16 fid = 0;
        u16 handle = 0xFFFF;  // 0xFFFF: no object on the card
        u16 label = 0;

        CFileInfoEx() {}
        explicit CFileInfoEx(const CFileInfo& info) : fileInfo(info) {}
    };

    explicit CFSDataStore(IApplet* applet);

    void select(path p) override;
    // Adds a file or folder below the selected folder, which stays selected.
    void create(u16 fid, CFileInfo info) override;
    void remove() override;
    CFileInfo info() override;
    std::vector<u16> list(u8 kind) override;
    // The whole object is rewritten, whatever part of it the data covers.
    void write(const bytes& data, u16 offset) override;

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override;

private:
    // Reads the store into `objects`.
    void init();
    // Stores `record` as a new object below the folder with handle `parent`.
    void newFile(CFileInfoEx& record, u16 parent);
    // The key byte that stands for `fid` (the lowest one when two do); 0x6B00 for a FID
    // that has none.
    u8 keyOf(u16 fid) const;
    // Gives every record whose parent chain reaches the root its path.
    void placeRecords();

    bool initialized = false;
    std::map<u16, u16> keyTable;
    std::vector<CFileInfoEx> objects;
    CFileInfoEx current;
};

}  // namespace libapdu

// File system of the DataStore applet in its first layout, the one the applet starts with:
// a tree of folders and files below 3F00 kept in the flat object store without a table of
// its own. Each object's label says where it hangs: the high byte is the low byte of the
// parent folder's handle, the low byte a key byte that stands for the object's own FID
// (the FID key table). A zero-size object is a folder, any other a file. The store is read
// at the first select (again after the card is forgotten); select, list and info answer from
// memory afterwards.
#pragma once

#include <map>

#include "appfs/datastore_tree.h"

namespace libapdu {

class CFSDataStore : public CFSDataStoreTree {
public:
    explicit CFSDataStore(IApplet* applet);

protected:
    void init() override;
    // The labels say where every object hangs: the tree is made again from the new listing,
    // and an object that a lost answer left unseen takes the place its label gives it.
    void reread(const std::vector<tagRecordInfo>& listing) override { load(listing); }
    // A FID without a key byte cannot be stored: refused before the root is stored too.
    void admitName(u16 fid) override { keyOf(fid); }
    // The root's own label; below a folder, the low byte of the folder's handle and the
    // key byte of the FID.
    u16 labelOf(const CFileInfoEx& record) override;

private:
    // The key byte that stands for `fid` (the lowest one when two do); 0x6B00 for a FID
    // that has none.
    u8 keyOf(u16 fid) const;
    // Makes the records of the tree from every object of the store.
    void load(const std::vector<tagRecordInfo>& records);
    // Gives every record whose parent chain reaches the root its path.
    void placeRecords();

    std::map<u16, u16> keyTable;
};

}  // namespace libapdu

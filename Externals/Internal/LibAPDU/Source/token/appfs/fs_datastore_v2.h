// File system of the DataStore applet in its second layout. Every file and folder is one
// object labelled 0x4444 (a folder has size 0); the shape of the tree lives in one object of
// its own, the FS table (label 0x3333, 2048 bytes): for each of the handles 0 to 511, four
// bytes with the handle of the parent folder and the object's FID, both little-endian. The
// store and the table are read once, at the first select; create and remove write the whole
// table back.
#pragma once

#include "appfs/datastore_tree.h"

namespace libapdu {

class CFSDataStore_v2 : public CFSDataStoreTree {
public:
    using tagRecordInfo = libapdu::tagRecordInfo;

    // First-match searches over the object records and the tree.
    class CUserLabelPredicate {
    public:
        explicit CUserLabelPredicate(u16 label) : m_label(label) {}
        bool operator()(const tagRecordInfo& r) const { return r.label == m_label; }

    private:
        u16 m_label;
    };
    class CFileNamePredicate {
    public:
        explicit CFileNamePredicate(u16 handle) : m_handle(handle) {}
        bool operator()(const tagRecordInfo& r) const { return r.handle == m_handle; }

    private:
        u16 m_handle;
    };
    class CFindRootPredicate {
    public:
        bool operator()(const CFileInfoEx& r) const;
    };
    class CFindFldrPredicate {
    public:
        explicit CFindFldrPredicate(u16 handle) : m_handle(handle) {}
        bool operator()(const CFileInfoEx& r) const {
            return r.handle == m_handle && r.fileInfo.size == 0;
        }

    private:
        u16 m_handle;
    };
    class CFindPathPredicate {
    public:
        explicit CFindPathPredicate(libapdu::path p) : m_path(std::move(p)) {}
        bool operator()(const CFileInfoEx& r) const { return r.path == m_path; }

    private:
        libapdu::path m_path;
    };

    explicit CFSDataStore_v2(IApplet* applet);

    // Handles 0 to ENTRIES - 1 have a table entry; the table is ENTRIES × 4 bytes.
    static constexpr u16 ENTRIES = 512;

protected:
    // Reads the store and the table into `objects` and `table`.
    void init() override;
    // The table in memory stays what the facet last made it: a table object that a lost
    // answer left unseen becomes the table when the facet has none, extra tables that left
    // the card are not tried again, records whose objects left go, and files or folders that
    // lost answers left unseen are deleted.
    void reread(const std::vector<tagRecordInfo>& listing) override;
    // Every object of the tree carries the same label.
    u16 labelOf(const CFileInfoEx&) override;
    // An object the table cannot name would be lost on the next load: it is refused.
    // Otherwise the object's entry names its parent folder and FID.
    void entered(u16 handle, const CFileInfoEx& record) override;
    void left(u16 handle) override { setEntry(handle, 0, 0); }
    // A handle the card gives out again no longer names an extra table.
    void reissued(u16 handle) override;
    // Writes `table` into the table object, creating that object the first time.
    void treeChanged() override { update_fs(); }
    // An entry in memory that the table on the card lacks or gives otherwise.
    bool treeStale() override;
    // An entry on the card, in the table or in an extra one, that memory no longer has.
    bool namesGoneObjects() override;
    bool namedOtherwise(u16 handle, const CFileInfoEx& record) override;

private:
    void update_fs();
    // Gives every record whose folder chain reaches the root its path; drops the others.
    void resolvePaths();
    // The whole table object `handle`, in eleven reads.
    bytes readTable(CDataStoreObjects& store, u16 handle);
    // Takes into `table` what a second table object holds.
    void mergeTable(const bytes& other, const std::vector<tagRecordInfo>& records);
    // Deletes the extra tables once `table` holds what they held.
    void deleteOtherTables(CDataStoreObjects& objectsOnCard);

    void setEntry(u16 handle, u16 parent, u16 fid);
    // Whether the table has an entry for `handle`.
    bool entryOf(u16 handle) const;
    // Whether any table object on the card may hold `entry` (parent and FID as one value, 0
    // for none) otherwise than as `handle`'s entry.
    bool cardGivesOtherwise(u16 handle, u32 entry) const;

    u16 tableHandle = 0xFFFF;
    bytes table;
    // What the table object holds as far as the facet knows: the table as loaded (entries
    // that name no file or folder of the tree included), then as last written. The card may
    // hold something else once a commit of the table has failed.
    bytes tableOnCard;
    bool tableUncertain = false;
    // Table objects beyond the first, merged into `table` and deleted once it is written;
    // until then their entries are on the card too.
    struct OtherTable {
        u16 handle;
        bytes image;
    };
    std::vector<OtherTable> otherTables;
};

}  // namespace libapdu

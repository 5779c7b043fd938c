// File system of the DataStore applet in its second layout. Every file and folder is one
// object labelled 0x4444 (a folder has size 0); the shape of the tree lives in one object of
// its own, the FS table (label 0x3333, 2048 bytes): for each of the handles 0 to 511, four
// bytes with the handle of the parent folder and the object's FID, both little-endian. The
// store and the table are read at the first select (again after the card is forgotten);
// create and remove write the whole table back.
#pragma once

#include "appfs/datastore_table.h"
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
    static constexpr u16 ENTRIES = CDataStoreTable::ENTRIES;

    // The table in memory, and what the facet knew of the table objects on the card, go with
    // the tree: a table write that never got through is lost as for a new opening.
    void forgetCard() override;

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
    void left(u16 handle) override { table.clear(handle); }
    // A handle the card gives out again no longer names an extra table.
    void reissued(u16 handle) override { table.otherTableGone(handle); }
    // Writes `table` into the table object, creating that object the first time.
    void treeChanged() override { update_fs(); }
    bool cardTableGivesEveryEntry() override { return table.cardTableGivesEveryEntry(); }
    bool cardTableNamesNoFreeHandle() override { return table.cardTableNamesNoFreeHandle(); }
    bool cardTableNamesOnlyAs(u16 handle, const CFileInfoEx& record) override {
        return table.cardTableNamesOnlyAs(handle, {record.parent, record.fid});
    }

private:
    void update_fs();
    // Gives every record whose folder chain reaches the root its path; drops the others.
    void resolvePaths();
    // The whole table object `handle`, in eleven reads.
    bytes readTable(CDataStoreObjects& store, u16 handle);
    // Deletes the extra tables once `table` holds what they held.
    void deleteOtherTables(CDataStoreObjects& objectsOnCard);

    u16 tableHandle = 0xFFFF;
    CDataStoreTable table;
};

}  // namespace libapdu

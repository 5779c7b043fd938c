// File system of the DataStore applet in its second layout. Every file and folder is one
// object labelled 0x4444 (a folder has size 0); the shape of the tree lives in one object of
// its own, the FS table (label 0x3333, 2048 bytes): for each of the handles 0 to 511, four
// bytes with the handle of the parent folder and the object's FID, both little-endian. The
// store and the table are read once, at the first select; create and remove write the whole
// table back.
#pragma once

#include <vector>

#include "appfs/datastore_objects.h"
#include "appfs/fs_common.h"

namespace libapdu {

class CFSDataStore_v2 : public CFSCommon {
public:
    using tagRecordInfo = libapdu::tagRecordInfo;

    // One file or folder of the tree.
    struct CFileInfoEx {
        CFileInfo fileInfo;
        libapdu::path path;  // from 3F00 down to the object; empty while not resolved
        u16 fid = 0;
        u16 parent = 0;       // handle of the parent folder; the root's own handle
        u16 handle = 0xFFFF;  // 0xFFFF: no object on the card
        u16 label = 0;

        CFileInfoEx() {}
        explicit CFileInfoEx(const CFileInfo& info) : fileInfo(info) {}
    };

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

    void select(path p) override;
    // Adds a file or folder below the selected folder, which stays selected.
    void create(u16 fid, CFileInfo info) override;
    void remove() override;
    CFileInfo info() override;
    std::vector<u16> list(u8 kind) override;
    // The whole object is rewritten, whatever part of it the data covers.
    void write(const bytes& data, u16 offset) override;

    // Handles 0 to ENTRIES - 1 have a table entry; the table is ENTRIES × 4 bytes.
    static constexpr u16 ENTRIES = 512;

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override;

private:
    // Reads the store and the table into `objects` and `table`.
    void init();
    // Stores `record` as a new object, enters it in the table and writes the table back.
    // `appendRecord`: the record joins `objects` as soon as the card holds the object.
    void newFile(CFileInfoEx& record, bool appendRecord);
    // Writes `table` into the table object, creating that object the first time.
    void update_fs();
    // Gives every record whose folder chain reaches the root its path; drops the others.
    void resolvePaths();

    void setEntry(u16 handle, u16 parent, u16 fid);
    void clearEntry(u16 handle) { setEntry(handle, 0, 0); }
    // The card now holds the object under another handle, or none.
    void dropRecord(const path& p);

    bool initialized = false;
    std::vector<CFileInfoEx> objects;
    CFileInfoEx current;
    u16 tableHandle = 0xFFFF;
    bytes table;
};

}  // namespace libapdu

// What the two DataStore layouts share once their tree is in memory: the file-system facet
// over the records (selection by path, the children of a folder, creation, removal, the
// pieces of content and the whole-object rewrite), and the checks before a new object is
// stored and before a piece of content moves. A layout says how its records are read from the
// store and how its objects are labelled and entered in its tree. What a failed step leaves
// unknown is settled before the next step: the store is listed again when a command may have
// changed it unseen, and a table that the card may not hold is written first.
#pragma once

#include <optional>
#include <unordered_set>
#include <vector>

#include "appfs/datastore_objects.h"
#include "appfs/fs_common.h"

namespace libapdu {
namespace datastore {

constexpr u16 ROOT_FID = 0x3F00;
constexpr u8 FILE_TYPE = 1;
constexpr u8 FOLDER_TYPE = 2;
// Neither layout keeps a file larger than this.
constexpr u16 LARGEST_FILE = 0x4000;

}  // namespace datastore

class CFSDataStoreTree : public CFSCommon, public ICardMemory {
public:
    // One file or folder of the tree.
    struct CFileInfoEx {
        CFileInfo fileInfo;
        libapdu::path path;  // from 3F00 down to the object; empty while not placed
        u16 fid = 0;
        u16 parent = 0;       // the second layout's handle of the parent folder
        u16 handle = 0xFFFF;  // 0xFFFF: no object on the card
        u16 label = 0;

        CFileInfoEx() {}
        explicit CFileInfoEx(const CFileInfo& info) : fileInfo(info) {}
    };

    // The store is read at the first select, and again at the first one after forgetCard;
    // select, list and info answer from memory.
    // What a failed step left for later is settled first (see `makeCardHold`).
    void select(path p) override;
    // Adds a file or folder below the selected folder, which stays selected.
    void create(u16 fid, CFileInfo info) override;
    void remove() override;
    CFileInfo info() override;
    std::vector<u16> list(u8 kind) override;
    // The whole object is rewritten, whatever part of it the data covers.
    void write(const bytes& data, u16 offset) override;
    // The records, the selection and what the facet learnt of the store's objects go: the
    // next select reads the store as a new facet would. What a failed step left for later
    // goes too, as for a new opening: another party may have changed the store since, and
    // nothing read before may be written back over its changes.
    void forgetCard() override;

protected:
    explicit CFSDataStoreTree(IApplet* applet) : CFSCommon(applet) {}

    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override;

    // Reads the store into `objects` and `known` and sets `initialized`.
    virtual void init() = 0;
    // The store listed again after the facet lost track of it (`listing`, every object the
    // card holds now): the layout brings its records and `known` in line with it.
    virtual void reread(const std::vector<tagRecordInfo>& listing) = 0;
    // Refuses, before anything is sent, a FID the layout cannot store.
    virtual void admitName(u16) {}
    // The label a new object of the record is stored with.
    virtual u16 labelOf(const CFileInfoEx& record) = 0;
    // The card holds the record's object under `handle` now (a new object, or one stored
    // again by a rewrite); the layout may still refuse it, and the object is then deleted.
    virtual void entered(u16, const CFileInfoEx&) {}
    // The object with `handle` has left the card.
    virtual void left(u16) {}
    // The card has given `handle` to a new object: whatever the layout still kept under that
    // handle is gone.
    virtual void reissued(u16) {}
    // Objects came or went: the layout keeps its tree on the card up to date.
    virtual void treeChanged() {}
    // The guarantees of a table on the card that names the objects, which a layout keeping its
    // tree in such a table may lack until the table is written, one check each; a layout
    // whose labels are its tree has no table and always has them all.
    //
    // The card's table gives every entry of memory, each file and folder, as memory does.
    virtual bool cardTableGivesEveryEntry() { return true; }
    // The card's table names no handle that memory has free: the card may give such a handle
    // to a new object, and a new reading would show it under the old name.
    virtual bool cardTableNamesNoFreeHandle() { return true; }
    // The card's table may name `handle` only as `record`.
    virtual bool cardTableNamesOnlyAs(u16, const CFileInfoEx&) { return true; }

    // A record for an object of the store, with the user PIN `user` guarding it.
    static CFileInfoEx recordOf(const tagRecordInfo& object, u8 user);
    // The root that a blank store has only in memory until something is created below it.
    static CFileInfoEx blankRoot(u8 user);
    // The card no longer holds the object at `p`: neither may the records.
    void dropRecord(const path& p);
    // The records whose objects `listing` no longer holds go, with what hangs below them;
    // `known` becomes the handles listed.
    void dropGone(const std::vector<tagRecordInfo>& listing);
    // The card has given `handle` to a new object, meant for the record at `p`. A record
    // still naming the handle outlived its object (a delete whose answer was lost) and goes,
    // with what hangs below it; when that was a folder above `p`, the new object has no
    // folder left to hang in (0x6A82).
    void takeHandle(u16 handle, const path& p);
    // The store's commands, knowing which objects this facet has seen.
    CDataStoreObjects store();

    bool initialized = false;
    std::vector<CFileInfoEx> objects;
    CFileInfoEx current;
    // Every handle the card has listed or given this facet, less those it has seen go: an
    // object outside them that turns up after a lost answer was made by that command.
    std::unordered_set<u16> known;
    // Objects that COMMITs as new may have made without the facet learning of them: label,
    // size and privacy of each (handle unknown), until the store is listed again.
    std::vector<tagRecordInfo> unanswered;

private:
    std::vector<CFileInfoEx>::iterator findByPath(const path& p);
    // Stores the record as a new object; a record not yet among `objects` joins them. When
    // the object cannot be entered in the tree it is deleted again: a failed create leaves
    // neither record nor object.
    void newFile(CFileInfoEx& record, bool appendRecord);
    // The record and every record below it go (the record alone when it hangs nowhere).
    void dropFrom(std::vector<CFileInfoEx>::iterator record);
    // A new object that cannot stay: out of the tree and, best effort, off the card.
    void discard(u16 handle);
    // The object `r` has left the card: its record goes and the tree is written back.
    void forget(const CFileInfoEx& r);

    // The steps of `write`. A file stored anew moves to a new object under a handle the card
    // chooses, and once the old object is gone it lives on only in that one: it stays when
    // its record names the object and the card's table names the handle only as that file,
    // and goes with its record otherwise.
    //
    // The selected file's content with `data` at `offset`. A folder or an unnamed record, and
    // data outside the file, are refused before anything is sent.
    bytes contentWith(const bytes& data, u16 offset);
    // Writes `image` over the selected file's object. Gives the handle of the new object when
    // the card had no room to rewrite it in place and it was stored anew; nothing otherwise.
    std::optional<u16> rewriteObject(const bytes& image);
    // The selected file's record takes the new object `made`, which the layout enters in its
    // tree.
    void moveRecordTo(u16 made);
    // The table is written to name the selected file under `made`.
    void enterInCardTable(u16 made);
    // A file stored anew that cannot stay: its record and, best effort, its new object go.
    void dropStoredAnew(u16 made);

    // What an operation needs the card to hold before it goes on; each includes the ones
    // before it.
    enum class CardHolds {
        // Only objects that memory knows of: after a command that may have changed the store
        // unseen, the store is listed again.
        KnownObjects,
        // A table that gives every entry as memory does (`cardTableGivesEveryEntry`).
        TableGivesEveryEntry,
        // A table that also names no free handle (`cardTableNamesNoFreeHandle`): a new object
        // is not read under an old name, whatever handle the card gives it.
        TableNamesNoFreeHandle,
    };
    // Lists the store and writes the table as far as `what` needs it; raises when it cannot.
    void makeCardHold(CardHolds what);
    // 0x6400 unless the card's table names `handle` only as `record`: an object under that
    // handle would be read under the other name. The table cannot give it a name of its own,
    // as with a handle beyond it.
    void requireCardTableNamesOnlyAs(u16 handle, const CFileInfoEx& record);
    // 0x6900 while nothing is selected: before the first select, after forgetCard. Checked
    // before anything is sent.
    void requireSelected() const;
    // requireSelected, then 0x6A82 when the selected record no longer stands in the tree as
    // it was selected: its object left the card, or a new listing placed another object at
    // its path.
    void requireCurrent();

    // A command may have changed the store unseen: it is listed again before the next step.
    bool storeUnread = false;
};

}  // namespace libapdu

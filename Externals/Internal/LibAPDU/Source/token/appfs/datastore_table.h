// The table layout's FS table as the facet keeps it, beside what the table objects on the card
// hold as far as the facet knows. The table has an entry for each of the handles 0 to 511: the
// handle of the object's parent folder and the object's FID, four bytes, both little-endian.
// Memory changes entry by entry; the card's table changes only when the whole table is written,
// and a table object beyond the first, left by an earlier session, names what it names until it
// is deleted. The rules that say whether the card may show a file otherwise than memory does
// live here, each as one check.
#pragma once

#include <functional>
#include <vector>

#include "libapdu.internal.h"

namespace libapdu {

class CDataStoreTable : private IAPDUDefinitions {
public:
    static constexpr u16 ENTRIES = 512;
    static constexpr u16 ENTRY_SIZE = 4;
    static constexpr u16 SIZE = ENTRIES * ENTRY_SIZE;

    // What the table says of one handle; both fields 0 for nothing.
    struct Entry {
        u16 parent = 0;
        u16 fid = 0;

        bool empty() const { return parent == 0 && fid == 0; }
        bool operator==(const Entry& o) const { return parent == o.parent && fid == o.fid; }
        bool operator!=(const Entry& o) const { return !(*this == o); }
    };

    CDataStoreTable();

    // Memory's entry of `handle`; nothing for a handle beyond the table.
    Entry entry(u16 handle) const { return entryIn(m_memory, handle); }
    // A handle beyond the table cannot be entered and is left alone.
    void set(u16 handle, Entry e);
    void clear(u16 handle) { set(handle, Entry()); }
    // The whole table as memory holds it, as it is written to the card.
    const bytes& image() const { return m_memory; }

    // Nothing known of the card, every entry empty: as before the store is read.
    void reset();
    // The first table object as read from the card.
    void loadMain(const bytes& image);
    // Another table object as read: an entry that only it has, for an object that is a file or
    // folder of the tree (`namesFile`), is taken; one that the table already gives otherwise
    // makes the store unreadable (0x6281) rather than a guess. Until it is deleted, the card
    // shows what it names.
    void loadOther(u16 handle, const bytes& image, const std::function<bool(u16)>& namesFile);
    // The card holds what memory holds now: the load is complete.
    void loaded() { m_onCard = m_memory; }

    // The commit of `image` has been sent: the card holds it or the table it replaces.
    void commitSent() { m_uncertain = true; }
    // Whether a commit has been sent that the card did not confirm.
    bool commitUnconfirmed() const { return m_uncertain; }
    // The card confirmed the commit of `image`.
    void written(const bytes& image);
    // The table objects beyond the first that the card may still hold, last found last.
    std::vector<u16> otherTables() const;
    // The card holds no table object under `handle` any more.
    void otherTableGone(u16 handle);

    // What the card's table guarantees against memory, one check each; the tree asks them
    // under the same names.
    //
    // The card's table gives every entry of memory as memory does: a new opening then finds
    // every file and folder that memory holds.
    bool cardTableGivesEveryEntry() const;
    // No table object on the card names a handle that memory has free: an object the card
    // stores under any free handle is then not read under an old name.
    bool cardTableNamesNoFreeHandle() const;
    // No table object on the card may name `handle` otherwise than as `e`.
    bool cardTableNamesOnlyAs(u16 handle, Entry e) const;

private:
    Entry entryIn(const bytes& image, u16 handle) const;
    // Whether a table object on the card may name `handle` otherwise than as `e`.
    bool cardTableMayNameOtherwise(u16 handle, Entry e) const;

    bytes m_memory;
    // The table object as the facet last read or wrote it; the card may hold the table it
    // replaced while a commit is unconfirmed, and never holds anything else.
    bytes m_onCard;
    bool m_uncertain = false;
    struct OtherTable {
        u16 handle;
        bytes image;
    };
    std::vector<OtherTable> m_others;
};

}  // namespace libapdu

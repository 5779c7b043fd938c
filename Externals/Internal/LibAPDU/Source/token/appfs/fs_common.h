// Common base of the file-system facets of every family: byte-range reads and writes carried
// out in the family's chunks, the user PIN reference that guards new objects, the reserved
// identifiers and the token's FIPS mode.
#pragma once

#include "appfs/cursor.h"
#include "facet_base.h"

namespace libapdu {

class CFSCommon : public IAppFS, public CFacetBase {
public:
    // Fills the whole buffer from the current file, starting at `offset`.
    void read(bytes& buffer, u16 offset) override;
    // Writes all of `data` into the current file, starting at `offset`.
    void write(const bytes& data, u16 offset) override;

    // Refuses the identifiers no file may carry (0000, FFFF, 3FFF, 3F00) with 0x6900; key
    // files too.
    static void valid_name(u16 fid);

protected:
    explicit CFSCommon(IApplet* applet) : CFacetBase(applet) {}

    // One chunk at a time: `read_bit` fills the chunk in place, keeping its length;
    // `write_bit` writes exactly the chunk; `bit_size` is the family's chunk length.
    virtual void read_bit(bytes& chunk, u16 offset) = 0;
    virtual void write_bit(const bytes& chunk, u16 offset) = 0;
    virtual u16 bit_size() = 0;

    // Deletes the object the cursor stands on from its parent: selects the parent, then lets
    // `deleteChild` delete the child by its FID there. The master file has no parent (0x6900,
    // nothing sent); a failure after the parent's select leaves nothing current, so that a
    // remove tried again cannot delete the parent.
    template <class DeleteChild>
    void removeFromParent(CCursor& cursor, DeleteChild&& deleteChild) {
        const path selected = cursor.selectedPath();
        if (selected.size() < 2) Raise(0x6900);
        select(path(selected.begin(), selected.end() - 1));
        cursor.awayFromTheSelection([&] { deleteChild(selected.back()); });
    }

    // The user PIN reference: the low byte of the user PIN path's last identifier.
    u8 pinUser();
    bool isFips();

    // SELECT by a path below the master file (3F00 itself left out): CLA INS 00 P2 00 for
    // the master file, CLA INS 08 P2 Lc FIDs 00 otherwise. A path too long for the one-byte
    // Lc is refused with 0x6B00.
    static bytes selectPathCommand(u8 cla, u8 ins, u8 p2, const path& fromMf);

    // The range [offset, offset + length) must end at or before 0x10000, or the chunk
    // offsets would wrap around the 16-bit file offset; `code` is raised otherwise.
    static void checkRange(u16 offset, std::size_t length, u16 code);
    // The range [offset, offset + length) must lie inside the file; `code` is raised otherwise.
    static void checkInside(const CFileInfo& file, std::size_t offset, std::size_t length, u16 code);
    // The path from the master file: a path that begins with 3F00 as it is, any other below
    // `home` (itself a path from the master file).
    static path fromMasterFile(path p, const path& home);
};

}  // namespace libapdu

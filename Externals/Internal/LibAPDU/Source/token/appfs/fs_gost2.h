// File-system facet of the Gost2 family: a tree of files and directories on the card, all
// reached with the applet's own commands (CLA 80, INS 4C, told apart by P1). Paths go to the
// card from the master file, which is never named in them.
#pragma once

#include <vector>

#include "appfs/fs_common.h"

namespace libapdu {

class CFSGost2 : public CFSCommon, public ICardMemory {
public:
    explicit CFSGost2(IApplet* applet);

    // Selects on the card and keeps what the card tells of the object (see CCursor).
    void select(path p) override;
    // Creates in the directory current on the card; the cursor does not move.
    void create(u16 fid, CFileInfo info) override;
    // Selects the current path again and deletes it; the master file stays. The card then
    // stands where its deletion left it, which the facet does not know: the caller selects
    // again before the next operation.
    void remove() override;
    CFileInfo info() override;
    // Children of the current directory of that kind, page by page in card order.
    std::vector<u16> list(u8 kind) override;
    // Another party may have moved the card: nothing counts as selected until the next
    // select, so nothing acts on what the card now has selected.
    void forgetCard() override;

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override { return CHUNK; }

private:
    static constexpr u16 CHUNK = 237;

    // Raises `code` unless [offset, offset + length) lies in the current file and below the
    // applet's highest offset.
    void checkRange(u16 offset, std::size_t length, u16 code);
    // The FIDs of one LIST page whose records are of that kind; the last record's FID,
    // whatever its kind, goes to `last`. Gives the number of records on the page.
    std::size_t listPage(const bytes& command, u8 kind, std::vector<u16>& fids, u16& last);

    // The path as sent to the card, with 3F00 in front.
    CCursor m_cursor;
};

}  // namespace libapdu

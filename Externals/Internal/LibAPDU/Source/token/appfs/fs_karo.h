// File-system facet of the Karo family. The card has a command set of its own in which every
// FID, size, offset and length travels low byte first: SELECT by a counted path from 3F00
// answering an 8-byte record, CREATE with a 6-byte descriptor, a delete of the card's current
// object, a one-shot listing, and READ / WRITE carrying offset and length in their data.
//
// The facet keeps a cursor: a successful select makes one object current and records its
// kind, size and access bytes. The access bytes come from the user PIN reference, not from
// the card.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSKaro : public CFSCommon, public ICardMemory {
public:
    explicit CFSKaro(IApplet* applet);

    // A path that does not begin with 3F00 lies below it.
    void select(path p) override;
    // Adds a file (type 1) or directory (type 2) to the card's current directory.
    void create(u16 fid, CFileInfo info) override;
    // Deletes the card's current object; `info()` still describes it afterwards. Once the
    // card is forgotten, refused (0x6900, nothing sent) until the next select: the object the
    // card has current may be another party's.
    void remove() override;
    CFileInfo info() override { return current; }
    // FIDs below the current directory: kind 2 directories, any other kind files.
    std::vector<u16> list(u8 kind) override;
    // Another party may have moved the card: nothing counts as selected until the next
    // select, so no read, write, list or remove acts on what the card now has selected.
    void forgetCard() override;

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override { return CHUNK; }

private:
    // Every WRITE stays within a one-byte Lc: 200 data bytes and the 4 bytes of the range.
    static constexpr u16 CHUNK = 200;

    CFileInfo current;
    // Forgotten since the last successful select: the card's current object is unknown.
    bool m_selectionForgotten = false;
};

}  // namespace libapdu

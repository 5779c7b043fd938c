// File-system facet of the Karo family. The card has a command set of its own in which every
// FID, size, offset and length travels low byte first: SELECT by a counted path from 3F00
// answering an 8-byte record, CREATE with a 6-byte descriptor, a delete of the card's current
// object, a one-shot listing, and READ / WRITE carrying offset and length in their data.
//
// The facet keeps a cursor (see CCursor): a successful select makes one object current and
// records its kind, size and access bytes. The access bytes come from the user PIN reference,
// not from the card.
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
    // Deletes the card's current object. The card then stands where its deletion left it,
    // which the facet does not know: the caller selects again before the next operation.
    void remove() override;
    CFileInfo info() override { return m_cursor.selectedObject(); }
    // FIDs below the current directory: kind 2 directories, any other kind files.
    std::vector<u16> list(u8 kind) override;
    // Another party may have moved the card: nothing counts as selected until the next
    // select, so nothing acts on what the card now has selected.
    void forgetCard() override { m_cursor.lose(); }

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override { return CHUNK; }

private:
    // Every WRITE stays within a one-byte Lc: 200 data bytes and the 4 bytes of the range.
    static constexpr u16 CHUNK = 200;

    CCursor m_cursor;
};

}  // namespace libapdu

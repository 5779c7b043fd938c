// File-system facet of the Velt family. Velt cards keep plain ISO 7816-4 files and
// directories: SELECT by path answered with a file control parameter template, CREATE FILE
// with a template, DELETE FILE of a child of the current directory, READ and UPDATE BINARY,
// and one proprietary listing command (80 16).
//
// A path that does not start at the master file lies below the application directory 6666,
// on a FIPS token below 6666 / 5000. Every successful create and remove is followed by the
// volatile marker: 16 fresh random bytes in 3F00 / 6666 / 0001, which tells the card's other
// users that its content changed. The marker moves the card to its own file, so after a
// create or a remove the cursor is lost until the caller selects again.
#pragma once

#include <optional>
#include <vector>

#include "appfs/fs_common.h"

namespace libapdu {

class CFSVelt : public CFSCommon, public ICardMemory {
public:
    explicit CFSVelt(IApplet* applet);

    // Resolves the path, selects it and makes it the current object. A SELECT refused as
    // "not found" leaves the cursor as it was.
    void select(path p) override;
    // Adds a file or directory to the directory the cursor stands in. When the marker after
    // the CREATE fails otherwise than by a card error, the object just made is deleted again
    // (best effort) and that failure raised.
    void create(u16 fid, CFileInfo info) override;
    // Deletes the current object from its parent. Nothing is current afterwards, also after a
    // failure: a remove tried again must not delete the parent.
    void remove() override;
    CFileInfo info() override { return m_cursor.selectedObject(); }
    // FIDs of the current directory's directories (2) or files (any other kind).
    std::vector<u16> list(u8 kind) override;
    // Another party may have moved the card: nothing counts as selected until the next
    // select, so nothing acts on what the card now has selected.
    void forgetCard() override { m_cursor.lose(); }

    // Best effort: a marker that cannot be written never fails the change it follows. The
    // cursor is lost either way: the card stands on the marker's file, or nobody knows where.
    void volatile_update();

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override { return CHUNK; }
    // The tag that carries a file's size in the select answer and the create template.
    virtual u8 tag_file_size() const { return 0x81; }

    // How one generation of the card lays out its CREATE FILE template.
    struct CreateTemplate {
        u8 outer;
        // Behind the descriptor byte in 82.
        bytes descriptorTail;
        // The value of 85.
        bytes proprietary;
    };
    // Refuses reserved FIDs and unknown kinds before anything is sent, creates the object
    // and writes the marker.
    void createWith(const CreateTemplate& layout, u16 fid, const CFileInfo& info);

private:
    static constexpr u16 CHUNK = 255;

    // The object's description from the answer data of a SELECT.
    CFileInfo describe(const bytes& data) const;
    // The directory the card creates in, by the cursor: the current directory, or the one
    // that holds the current file; none while the cursor says neither.
    std::optional<path> currentDirectory();
    // DELETE FILE of a child of the card's current directory.
    static bytes deleteCommand(u16 fid);

    // The path as sent to the card, with 3F00 in front.
    CCursor m_cursor;
};

}  // namespace libapdu

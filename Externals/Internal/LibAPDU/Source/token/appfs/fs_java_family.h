// File system shared by the Java and Minsa applets. Both keep an ISO tree below the
// application directory 3F00 / 6666 / 5000 and speak the same commands with their own
// instruction bytes, so one template serves both over a table of those bytes.
//
// The facet keeps a cursor (the path last selected and what the card said of it); CREATE,
// DELETE, LIST, READ, WRITE and resize act on whatever the card has selected, so they go out
// only while the cursor is known (see CCursor).
#pragma once

#include <vector>

#include "appfs/fs_common.h"

namespace libapdu {

// Class and instruction bytes of one family's file commands; LIST, READ, WRITE, resize and
// the volatile marker are proprietary commands of class 80.
struct JavaFSCommands {
    u8 selectCla;
    u8 selectIns;
    u8 createCla;
    u8 createIns;
    u8 deleteCla;
    u8 deleteIns;
    u8 listIns;
    u8 readIns;
    u8 writeIns;
    // The Minsa applet cannot resize a file.
    bool hasResize;
    u8 resizeIns;
    u8 markerIns;
};

extern const JavaFSCommands JAVA_FS_COMMANDS;
extern const JavaFSCommands MINSA_FS_COMMANDS;

// The volatile marker: 80 ins 00 00 12 10 10 and 16 fresh random bytes, the first one odd,
// which tells the card's other users that its content changed. The PIN and label facets
// send it too. A failing random source raises: no stale or zero marker ever goes out.
bytes volatileMarkerCommand(u8 markerIns);

// Whether the card's answer to the last successful select gave the object's size. A Java or
// Minsa SELECT answer may leave it out, and info() then shows 0 as for an empty file; a
// caller that must take a file whole asks here before it trusts that 0.
class ISelectedSize {
public:
    virtual bool sizeGiven() const = 0;

protected:
    ~ISelectedSize() = default;
};

template <const JavaFSCommands& Commands>
class CFSJavaFamily : public CFSCommon,
                      public ISelectedSize,
                      public ICardMemory {
public:
    explicit CFSJavaFamily(IApplet* applet)
        : CFSCommon(applet), m_cursor(applet, [this](const path& p) { select(p); }) {}

    // A path from 3F00 goes to the card without it; any other path lies below the
    // application directory.
    void select(path p) override;
    // Adds a file or directory to the directory the cursor stands on; the cursor stays. When
    // a command after the CREATE fails, the object just made is deleted again (best effort)
    // and that failure raised.
    void create(u16 fid, CFileInfo info) override;
    void resize(u16 size) override;
    // Deletes the current object; its parent becomes current. After a failure nothing is
    // current: a remove tried again must not delete the parent.
    void remove() override;
    CFileInfo info() override { return m_cursor.selectedObject(); }
    bool sizeGiven() const override { return m_cursor.known() && m_sizeGiven; }
    // Another party may have moved the card: nothing counts as selected until the next
    // select, so nothing acts on what the card now has selected.
    void forgetCard() override { m_cursor.lose(); }
    // FIDs of the current directory's files (1) or directories (2), in card order.
    std::vector<u16> list(u8 kind) override;

    void volatile_update();

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override { return CHUNK; }

private:
    // A READ asks for at most 245 bytes; a WRITE of that much fills a short APDU.
    static constexpr u16 CHUNK = 0xF5;

    // CREATE and DELETE answer 6707 when the card refuses them.
    void raiseRefusal(const bytes& answer);
    // DELETE of a child of the directory the card has selected.
    bytes deleteCommand(u16 fid) const;

    // The path as sent to the card, with 3F00 in front.
    CCursor m_cursor;
    bool m_sizeGiven = false;
};

extern template class CFSJavaFamily<JAVA_FS_COMMANDS>;
extern template class CFSJavaFamily<MINSA_FS_COMMANDS>;

}  // namespace libapdu

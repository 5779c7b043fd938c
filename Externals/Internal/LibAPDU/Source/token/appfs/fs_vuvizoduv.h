// File-system facet of the Vuvizoduv family. The card keeps an ISO 7816-4 tree under 3F00
// and answers its proprietary SELECT (CLA 80) with an FCP template. Paths from 3F00 are the
// card's own; any other path lies below the home directory 3F00 3000 3002 5000, where every
// directory is a named directory: a DF 00nn placed directly in the home directory whose DF
// name spells its logical path, with the files of that directory inside it.
//
// The facet keeps a cursor: a select makes one object current and records its kind, size
// and access bytes. Whether create, list and remove work on named directories or on the
// plain tree follows from the path fields the last select left.
//
// What acts on the card's current object goes out only where the facet knows the card stands
// on the caller's selection. After anything that may have left the card elsewhere (another
// party's turn, a failed select, the facet's own trips to the home directory, a select made
// for the applet's other facets or by their own commands) the caller's
// last successful selection is made again first; where there is none (nothing selected yet,
// or the selected object removed), the operation is refused with 0x6900, nothing sent.
#pragma once

#include <vector>

#include "appfs/fs_common.h"

namespace libapdu {

class CFSVuvizoduv : public CFSCommon, public ICardMemory {
public:
    // The home directory, and the private and public directories whose object files get
    // names of their own.
    static const path ROZIRA_HOMEDIR;
    static const path PRIVATE_DIR;
    static const path PUBLIC_DIR;

    explicit CFSVuvizoduv(IApplet* applet);

    // A select that fails leaves the caller's selection as it was, to be made again.
    void select(path p) override;
    // The named directory of a logical path below the home directory; `current` stays at
    // the home directory's record.
    void selectByName(path name) override;
    // An object of the card's current directory.
    void selectByFID(u16 fid) override;
    void create(u16 fid, CFileInfo info) override;
    // Gives the card's current file a new size; `current.size` keeps the old one.
    void resize(u16 size) override;
    void remove() override;
    CFileInfo info() override;
    std::vector<u16> list(u8 kind) override;
    // DELETE FILE of the card's current object; nothing is selected afterwards.
    virtual void removeSimple();

    // Selects one card path from 3F00 and takes its FCP into the fields.
    void selectSimple(const path& p);
    // Where the card may have left the caller's selection, selects it again; otherwise
    // sends nothing. For the facets that work in the caller's directory.
    void returnToCallersSelection();
    // Selects the named directory of a logical path and gives its FID; no field changes.
    u16 selectName(const path& name);
    // CREATE FILE of the template of `info.type` in the card's current directory.
    void createSimple(u16 fid, CFileInfo info);
    // FIDs of the card's current directory: kind 1 files, 2 directories, 4 key files.
    std::vector<u16> listSimple(u8 kind);
    using CFSCommon::pinUser;

    // The user's authentication kind that new security attributes follow; no card I/O.
    void setLoginType(u8 type) { loginType = type; }
    u8 getLoginType() const { return loginType; }

    // What the card told of the selected object, and where the card stands, go. The path the
    // caller selected stays: the next operation that acts on the selected object or in the
    // card's current directory selects it again first. The login type the token was told
    // stays too.
    void forgetCard() override;

protected:
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override;

private:
    // The card may stand anywhere: the fields go, and the caller's selection, if any, is to
    // be made again.
    void cardLost();
    // The caller's selection is gone with its object: nothing is selected.
    void selectionGone();
    // Where another selection (the facets' own file system, a PIN or biometric object, the
    // applet) moved the card since this facet's last select, the fields no longer describe
    // the card's object: the caller's selection is to be made again.
    void noticeMoves();
    // Before anything acts on the card's current object: the caller's last selection made
    // again (path, then the FIDs selected from there) where the card may have left it, so that
    // nothing acts on whatever object another party or a failure left the card on; refused
    // with 0x6900 where nothing is known.
    void standOnCallersSelection();
    // Runs steps that take the card away from the caller's selection: however they end, the
    // next operation selects it again first.
    template <class Steps>
    auto leavingCallersSelection(Steps&& steps) -> decltype(steps());
    // The selects that bring the card to the object of a full path; raises 0x6A82 where the
    // card finds none. The caller's selection is left alone.
    void resolve(const path& full);
    // DELETE FILE of the card's current object.
    void deleteCurrent();
    // selectSimple; true when the FCP carried a DF name.
    bool selectPath(const path& p);
    // Makes the home directory current, creating it when it cannot be selected. A home
    // directory made here that cannot be selected is deleted again before the failure is
    // raised.
    void selectHome();
    // Best effort: deletes the home directory this facet has just made, once a SELECT has
    // put the card on it.
    void takeBackHome();
    // Takes a SELECT answer into the fields. A key file reads as a file when
    // `keyFileAsFile`, as SELECT by identifier has it. True when a DF name was read.
    bool takeFcp(const bytes& answer, bool keyFileAsFile);
    // The security attributes of a file or directory and the access bytes they give.
    void takeAttributes(const bytes& attributes);
    // Rewrites the card's attributes to the login type when they name another one.
    void alignAttributes(const bytes& attributes);
    // SELECT by DF name of a logical path; the checked answer.
    bytes selectDfName(const path& name);
    // The directory a create goes to: the selected one, or the one that holds the selected
    // file (`selected` is the caller's or the card's path of the selected object).
    path directoryOf(const path& selected) const;
    void createNamed(u16 fid, const CFileInfo& info);
    std::vector<u16> listNamed();
    // LIST of one kind through the packing facet's chaining; the checked answer.
    bytes listCommand(u8 p1);
    // The range of a chunk must lie inside the current file.
    void checkChunk(u16 offset, std::size_t length, u16 code) const;
    bool isHome(const path& p) const { return p == homePath; }
    bool underHome(const path& p) const;

    path requestedPath;
    path realPath;
    path homePath;
    CFileInfo current;
    path namePath;
    bytes securityAttributes;
    u8 loginType = 0;
    // The FIDs selectByFID took, in order, since the last select by path or name.
    std::vector<u16> fidTrail;
    // The card may have left the caller's selection since the last select.
    bool selectAgain = false;
    // The fields describe the object the card stands on.
    bool cardKnown = false;
    // The card's position when this facet's last select was sent.
    CCardPosition::Mark m_mark = 0;
};

}  // namespace libapdu

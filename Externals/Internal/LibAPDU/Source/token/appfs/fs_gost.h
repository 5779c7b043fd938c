// File-system facet of the Gost family. The applet keeps no tree: it stores flat numbered
// objects, each with a set of tagged attributes. The facet shows them as folders and files:
// every stored file is one object that carries its full path, its size and its content (a
// read-protected file keeps its content in a second, private object), while folders exist
// only in memory and come back on the next opening through the paths of the files below
// them. The catalogue is read from the card once, at the first select.
#pragma once

#include <utility>
#include <vector>

#include "appfs/fs_common.h"

namespace libapdu {

class CFSGost : public CFSCommon, public ICardMemory {
public:
    // One attribute of an object, in the order the applet lists them.
    struct CAtribute {
        u32 tag;
        bytes value;

        CAtribute() {}
        CAtribute(u32 tag_, bytes value_) : tag(tag_), value(std::move(value_)) {}
    };

    // One catalogue entry: a file (type 1) or a folder (type 2) with its full path from 3F00
    // down to its own FID, and for a file the object that stands for it and, when it is
    // read-protected, the data object that holds its content.
    struct CFileInfoEx : CFileInfo {
        libapdu::path path;
        u16 objectFid = 0;
        u16 dataFid = 0;
    };

    // Attribute tags of the file layout.
    static constexpr u32 ATR_CONTENT = 0x11;
    static constexpr u32 ATR_SIZE = 0x161;
    static constexpr u32 ATR_PATH = 0x8000F11E;
    static constexpr u32 ATR_DATA_LINK = 0x8000BADA;
    static constexpr u32 ATR_PRIVATE = 0x2;

    explicit CFSGost(IApplet* applet);

    // Makes the entry with that path current; a path that does not begin with 3F00 is taken
    // below it. Builds the catalogue from the card while it is empty.
    void select(path p) override;
    // A folder lives in memory only; anything else becomes a file object on the card. The
    // parent folder stays current, also when the name is taken.
    void create(u16 fid, CFileInfo info) override;
    // Deletes the current file or empty folder; the root stays. Nothing is current afterwards.
    void remove() override;
    CFileInfo info() override;
    // The names of the current folder's direct children of that kind, in catalogue order.
    std::vector<u16> list(u8 kind) override;
    // Drops the catalogue, to be read again at the next select, and the current entry. The
    // folders that exist in this facet's memory alone stay: no reading of the card would
    // bring them back.
    void forgetCard() override;

protected:
    // Every range goes to the card as one read or one rewrite of the whole content.
    void read_bit(bytes& chunk, u16 offset) override;
    void write_bit(const bytes& chunk, u16 offset) override;
    u16 bit_size() override { return 0xFFFF; }

private:
    static constexpr u16 ROOT_FID = 0x3F00;
    // The deepest path the facet creates or shows: its catalogue stays small whatever the
    // card claims.
    static constexpr std::size_t MAX_PATH_DEPTH = 127;

    // Reads every object's attributes and installs the catalogue only when all of it was
    // read, so a failure part-way leaves the catalogue empty for the next select to retry.
    void init();
    CFileInfoEx entryFromCard(u16 fid, u8 user, std::vector<libapdu::path>& folders);
    // The catalogue's folders that no stored file's path passes through, with their
    // ancestors, in catalogue order.
    std::vector<libapdu::path> foldersInMemoryAlone() const;
    // Makes the file's objects and gives them their attributes; on any failure the objects
    // already made are removed again before the failure goes on, and a file object that
    // stays although it may carry the path keeps its entry.
    void storeNewFile(CFileInfoEx& entry, bool readProtected);
    static CFileInfoEx folderEntry(const libapdu::path& p, u8 user);
    // Removes an object this facet made; whether it is gone, as far as the card tells.
    bool takeBack(u16 fid);
    void keepLeftOver(CFileInfoEx entry);
    // Whether the card lists the object no more, after a REMOVE OBJECT that failed: the card
    // may have carried it out and lost its answer. False when the card cannot tell.
    bool objectGone(u16 fid);
    CFileInfoEx* findEntry(const libapdu::path& p);
    // Drops the first entry with that path, if any.
    void eraseEntry(const libapdu::path& p);
    // 0x6900 while nothing is selected: before the first select, after forgetCard or remove.
    void requireSelected() const;
    void requireFile() const;
    // The object that holds a file's content: its data object when it has one.
    static u16 contentHolderOf(const CFileInfoEx& entry);
    bytes readContent();

    // The applet's object and attribute commands, one command and one answer each.
    std::vector<u16> listFile();
    u16 newFile();
    void removeFile(u16 fid);
    std::vector<CAtribute> listAtr(u16 fid);
    bytes getAtr(u16 fid, u32 tag);
    void setAtr(u16 fid, u32 tag, bytes value);

    // Attribute values: a path and a data link hold their 16-bit numbers low byte first.
    static bytes pathValue(const libapdu::path& p);
    static libapdu::path valuePath(const bytes& value);
    static bytes linkValue(u16 fid);
    static u16 valueLink(const bytes& value);

    std::vector<CFileInfoEx> catalogue;
    CFileInfoEx current;
    // What foldersInMemoryAlone gave when the card was forgotten, until the next build
    // installs it.
    std::vector<libapdu::path> keptFolders;
};

}  // namespace libapdu

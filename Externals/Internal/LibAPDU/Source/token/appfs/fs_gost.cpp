#include "appfs/fs_gost.h"

#include <algorithm>

namespace libapdu {

namespace {

// New files hold at most this much content, and the card must keep a reserve beside it.
constexpr u16 MAX_FILE_SIZE = 0x4000;
constexpr u32 MEMORY_RESERVE = 0x2000;

}  // namespace

CFSGost::CFSGost(IApplet* applet) : CFSCommon(applet) {}

CFSGost::CFileInfoEx* CFSGost::findEntry(const path& p) {
    const auto it = std::find_if(catalogue.begin(), catalogue.end(),
                                 [&](const CFileInfoEx& entry) { return entry.path == p; });
    return it == catalogue.end() ? nullptr : &*it;
}

void CFSGost::select(path p) {
    if (catalogue.empty()) init();
    if (p.empty() || p.front() != ROOT_FID) p.insert(p.begin(), ROOT_FID);
    const CFileInfoEx* entry = findEntry(p);
    if (!entry) Raise(0x6A82);
    current = *entry;
}

void CFSGost::create(u16 fid, CFileInfo info) {
    valid_name(fid);
    requireSelected();
    if (current.type != 2) Raise(0x6283);
    if (info.size > MAX_FILE_SIZE) Raise(0x6400);
    const u16 size = info.type == 1 ? info.size : 0;
    if (size != 0 && applet()->info()->memoryFree() < size + MEMORY_RESERVE) Raise(0x6400);

    path newPath = current.path;
    newPath.push_back(fid);
    if (newPath.size() > MAX_PATH_DEPTH) Raise(0x6B00);
    // The facet's own select tells whether the name is taken; the caller's folder stays
    // current either way, so that nothing acts on the object that holds the name.
    const CFileInfoEx parent = current;
    bool exists = true;
    try {
        select(newPath);
    } catch (const IException& e) {
        if (e.code() == 0x6A89) throw;
        exists = false;
    }
    current = parent;
    if (exists) Raise(0x6A89);

    const u8 user = pinUser();
    if (info.type == 2) {
        catalogue.push_back(folderEntry(newPath, user));
        return;
    }
    CFileInfoEx entry;
    entry.type = 1;
    entry.size = size;
    entry.readAccess = info.readAccess != 0 ? user : 0;
    entry.writeAccess = user;
    entry.path = std::move(newPath);
    storeNewFile(entry, info.readAccess != 0);
    // Only a file whose every attribute was stored enters the catalogue.
    catalogue.push_back(std::move(entry));
}

void CFSGost::storeNewFile(CFileInfoEx& entry, bool readProtected) {
    entry.objectFid = newFile();
    // From the path on, the file object may name the file on the card.
    bool named = false;
    try {
        if (readProtected) entry.dataFid = newFile();
        if (entry.dataFid != 0) {
            setAtr(entry.objectFid, ATR_DATA_LINK, linkValue(entry.dataFid));
            setAtr(entry.dataFid, ATR_PRIVATE, bytes{0x01});
        }
        named = true;
        setAtr(entry.objectFid, ATR_PATH, pathValue(entry.path));
        setAtr(contentHolderOf(entry), ATR_CONTENT, bytes(entry.size, 0x00));
        bytes size;
        add_w(size, entry.size);
        setAtr(entry.objectFid, ATR_SIZE, size);
    } catch (...) {
        // Half-made objects would come back as a file on the next opening, or waste memory.
        if (entry.dataFid != 0 && takeBack(entry.dataFid)) entry.dataFid = 0;
        if (!takeBack(entry.objectFid) && named) keepLeftOver(entry);
        throw;
    }
}

bool CFSGost::takeBack(u16 fid) {
    try {
        removeFile(fid);
        return true;
    } catch (const IException& e) {
        if (e.code() == 0x6A82) return true;
    } catch (...) {
        // A broken transport: the card is asked below whether the object went all the same.
    }
    return objectGone(fid);
}

void CFSGost::keepLeftOver(CFileInfoEx entry) {
    // The object that stayed may carry the path, and then it names the file for every reader
    // of the card. Its entry keeps the name taken, so that a store of the name goes through
    // that object, and a removal takes it away, instead of making a second object that names
    // the file. Its size was never confirmed: it is what a reader finds without one.
    entry.size = 0;
    catalogue.push_back(std::move(entry));
}

void CFSGost::remove() {
    requireSelected();
    if (current.path.size() == 1) Raise(0x6900);
    if (current.type == 2 && (!list(1).empty() || !list(2).empty())) Raise(0x6900);
    if (current.type == 1) {
        // A removal that stopped after the data object went is finished by trying again: the
        // missing data object is what that earlier call wanted. So is one that this call's
        // REMOVE OBJECT took although its answer was lost.
        if (current.dataFid != 0) {
            try {
                removeFile(current.dataFid);
            } catch (const IException& e) {
                if (e.code() != 0x6A82 && !objectGone(current.dataFid)) throw;
            }
        }
        try {
            removeFile(current.objectFid);
        } catch (const IException& e) {
            // The file object is gone too, so its name is free again; the caller still hears
            // what the card answered.
            if (e.code() == 0x6A82 || objectGone(current.objectFid)) eraseEntry(current.path);
            throw;
        }
    }
    eraseEntry(current.path);
    current = CFileInfoEx();
}

bool CFSGost::objectGone(u16 fid) {
    try {
        const std::vector<u16> objects = listFile();
        return std::find(objects.begin(), objects.end(), fid) == objects.end();
    } catch (...) {
        // Not known: the object is taken to be there still, and the caller hears of the
        // removal's own failure.
        return false;
    }
}

void CFSGost::eraseEntry(const path& p) {
    if (const CFileInfoEx* entry = findEntry(p))
        catalogue.erase(catalogue.begin() + (entry - catalogue.data()));
}

CFileInfo CFSGost::info() {
    requireSelected();
    return current;
}

std::vector<u16> CFSGost::list(u8 kind) {
    requireSelected();
    if (current.type != 2) Raise(0x6283);
    if (kind != 1 && kind != 2) Raise(0xFACE);
    const path& parent = current.path;
    std::vector<u16> names;
    for (const CFileInfoEx& entry : catalogue) {
        if (entry.type != kind || entry.path.size() != parent.size() + 1) continue;
        if (std::equal(parent.begin(), parent.end(), entry.path.begin()))
            names.push_back(entry.path.back());
    }
    return names;
}

void CFSGost::requireSelected() const {
    if (current.path.empty()) Raise(0x6900);
}

void CFSGost::requireFile() const {
    requireSelected();
    if (current.type != 1 || current.objectFid == 0) Raise(0x6283);
}

u16 CFSGost::contentHolderOf(const CFileInfoEx& entry) {
    return entry.dataFid != 0 ? entry.dataFid : entry.objectFid;
}

bytes CFSGost::readContent() {
    try {
        return getAtr(contentHolderOf(current), ATR_CONTENT);
    } catch (const IException& e) {
        // A private object hides itself from a reader without the right.
        if (e.code() == 0x6A82 && current.readAccess != 0) Raise(0x6900);
        throw;
    }
}

void CFSGost::read_bit(bytes& chunk, u16 offset) {
    requireFile();
    checkInside(current, offset, chunk.size(), 0x6282);
    const std::size_t end = std::size_t{offset} + chunk.size();
    if (chunk.empty()) return;
    const bytes content = readContent();
    if (content.size() < end) Raise(0x6282);
    std::copy(content.begin() + offset, content.begin() + end, chunk.begin());
}

void CFSGost::write_bit(const bytes& chunk, u16 offset) {
    requireFile();
    checkInside(current, offset, chunk.size(), 0x6A84);
    const std::size_t end = std::size_t{offset} + chunk.size();
    if (chunk.empty()) return;
    bytes content = readContent();
    if (content.size() < end) Raise(0x6A84);
    // The attribute is replaced whole: the unchanged bytes go back with the new ones.
    std::copy(chunk.begin(), chunk.end(), content.begin() + offset);
    setAtr(contentHolderOf(current), ATR_CONTENT, std::move(content));
}

}  // namespace libapdu

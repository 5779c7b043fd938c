#include "appfs/fs_java_family.h"

#include "answer_data.h"
#include "appfs/volatile_marker.h"
#include "best_effort.h"
#include "tlv.h"

namespace libapdu {

const JavaFSCommands JAVA_FS_COMMANDS = {
    0x00, 0xA4,  // SELECT
    0x80, 0x16,  // CREATE
    0x00, 0xE4,  // DELETE
    0x01,        // LIST
    0x18,        // READ
    0x15,        // WRITE
    true, 0x1A,  // resize
    0x1B,        // volatile marker
};

const JavaFSCommands MINSA_FS_COMMANDS = {
    0x80, 0x03,   // SELECT
    0x80, 0x09,   // CREATE
    0x80, 0x01,   // DELETE
    0x0D,         // LIST
    0x1C,         // READ
    0x1B,         // WRITE
    false, 0x00,  // no resize
    0x1D,         // volatile marker
};

namespace {

const path APPLICATION_DIR = {0x3F00, 0x6666, 0x5000};

const u8 CLA_PROPRIETARY = 0x80;

const u8 TAG_KIND = 0x01;
const u8 TAG_FID = 0x02;
const u8 TAG_SIZE = 0x03;
const u8 TAG_ACCESS = 0x04;
const u8 TAG_START = 0x09;
const u8 TAG_FIDS = 0x0A;
const u8 TAG_MORE = 0x0B;
const u8 TAG_OFFSET = 0x0E;
const u8 TAG_DATA = 0x10;

const u8 KIND_DIRECTORY = 0x01;
const u8 KIND_FILE = 0x02;

const u8 TYPE_FILE = 1;
const u8 TYPE_DIRECTORY = 2;

const u8 SELECT_P2 = 0x04;

// Objects of 32 KiB or more, and trees of 31 levels or more, the applet cannot hold.
const u32 SIZE_LIMIT = 0x8000;
const std::size_t DEPTH_LIMIT = 31;

// One LIST page names at most 100 FIDs (Le CD: 200 bytes of FIDs and the flag); start
// indexes stay below the last page a 16-bit index can name.
const u16 PAGE = 100;
const u16 START_LIMIT = 0xFF9B;
const u8 LIST_LE = 0xCD;
const u8 LIST_DIRECTORIES = 0x01;
const u8 LIST_FILES = 0x02;


// Whether the card refused with 6707, which these two commands report for a refusal.
const u16 SW_REFUSED = 0x6707;

// The element with `tag` among the top-level elements of `data`; false when it is absent or
// the elements before it are malformed.
bool findElement(const bytes& data, u8 tag, bytes& value) {
    try {
        value = CTLV(data.data(), data.size()).getChild(tag).asBytes();
        return true;
    } catch (int) {
        return false;
    }
}

u32 bigEndian(const bytes& value) { return CTLV::getle(value.data(), value.size()); }

// What the card said of the object it selected. Every lookup stands alone: a missing or
// malformed element leaves its fields as they were. `sizeGiven` tells whether the size was
// among them.
CFileInfo describe(const bytes& data, bool& sizeGiven) {
    CFileInfo info;
    bytes value;
    sizeGiven = findElement(data, TAG_SIZE, value);
    if (sizeGiven) info.size = static_cast<u16>(bigEndian(value));
    if (findElement(data, TAG_KIND, value))
        info.type = bigEndian(value) == KIND_DIRECTORY ? TYPE_DIRECTORY : TYPE_FILE;
    if (info.type != 0 && findElement(data, TAG_ACCESS, value)) {
        // A directory has write access only; a short element gives only the bytes it has.
        if (info.type == TYPE_DIRECTORY) {
            info.readAccess = 0;
            if (!value.empty()) info.writeAccess = value[0];
        } else {
            if (!value.empty()) info.readAccess = value[0];
            if (value.size() > 1) info.writeAccess = value[1];
        }
    }
    return info;
}

bytes createBody(u16 fid, const CFileInfo& info) {
    bytes access;
    u8 kind = 0;
    u16 size = 0;
    if (info.type == TYPE_DIRECTORY) {
        kind = KIND_DIRECTORY;
        access.assign(5, info.writeAccess);
    } else if (info.type == TYPE_FILE) {
        kind = KIND_FILE;
        size = info.size;
        access << info.readAccess << bytes(4, info.writeAccess);
    } else {
        Raise(0xFACE);
    }
    bytes body;
    IAPDUDefinitions::add_tag1(body, TAG_KIND, bytes{kind});
    IAPDUDefinitions::add_tagw(body, TAG_FID, fid);
    IAPDUDefinitions::add_tagw(body, TAG_SIZE, size);
    IAPDUDefinitions::add_tag1(body, TAG_ACCESS, access);
    return body;
}

// 80 INS P1 P2, then the data with its one-byte Lc; a field too long for it is refused.
bytes proprietary(u8 ins, u8 p1, const bytes& data) {
    if (data.size() > 0xFF) Raise(0x6B00);
    bytes command;
    command << CLA_PROPRIETARY << ins << p1 << 0x00;
    IAPDUDefinitions::add_1(command, data);
    return command;
}

}  // namespace

bytes volatileMarkerCommand(u8 markerIns) {
    bytes marker = volatileMarkerBytes();
    marker[0] |= 0x01;
    bytes data;
    IAPDUDefinitions::add_tag1(data, TAG_DATA, marker);
    return proprietary(markerIns, 0x00, data);
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::select(path p) {
    const path full = fromMasterFile(std::move(p), APPLICATION_DIR);
    const bytes command = selectPathCommand(Commands.selectCla, Commands.selectIns, SELECT_P2,
                                            path(full.begin() + 1, full.end()));
    m_cursor.moving([&] {
        bytes answer(258, 0);
        send(command, answer);
        checkSW(answer);
        m_cursor.stand(full, describe(answerData(answer), m_sizeGiven));
    });
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::create(u16 fid, CFileInfo info) {
    valid_name(fid);
    if (info.size >= SIZE_LIMIT) Raise(0x6400);
    bytes command;
    command << Commands.createCla << Commands.createIns << 0x01 << 0x00;
    add_1(command, createBody(fid, info));
    if (m_cursor.where().size() >= DEPTH_LIMIT) Raise(0x6400);

    bytes answer(258, 0);
    send(command, answer);
    raiseRefusal(answer);
    try {
        volatile_update();
    } catch (...) {
        // The object stands made, at its full size and empty, while its creator hears of a
        // failure and counts it as never made. The marker selects nothing, so the card's
        // directory is still the one the CREATE acted in.
        bestEffort([&] {
            bytes ignored(258, 0);
            send(deleteCommand(fid), ignored);
        });
        throw;
    }
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::resize(u16 size) {
    if (!Commands.hasResize) Raise(0xFACE);
    if (size >= SIZE_LIMIT) Raise(0x6400);
    m_cursor.require();
    bytes data;
    add_tagw(data, TAG_SIZE, size);
    bytes answer(258, 0);
    send(proprietary(Commands.resizeIns, 0x00, data), answer);
    checkSW(answer);
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::remove() {
    removeFromParent(m_cursor, [&](u16 fid) {
        bytes answer(258, 0);
        send(deleteCommand(fid), answer);
        raiseRefusal(answer);
        volatile_update();
    });
}

template <const JavaFSCommands& Commands>
bytes CFSJavaFamily<Commands>::deleteCommand(u16 fid) const {
    bytes command;
    command << Commands.deleteCla << Commands.deleteIns << 0x00 << 0x00;
    bytes name;
    add_w(name, fid);
    add_1(command, name);
    return command;
}

template <const JavaFSCommands& Commands>
std::vector<u16> CFSJavaFamily<Commands>::list(u8 kind) {
    if (m_cursor.object().type != TYPE_DIRECTORY) Raise(0x6283);
    if (kind != TYPE_FILE && kind != TYPE_DIRECTORY) Raise(0xFACE);
    const u8 which = kind == TYPE_DIRECTORY ? LIST_DIRECTORIES : LIST_FILES;

    std::vector<u16> fids;
    bytes previousPage;
    for (u32 start = 0; start < START_LIMIT; start += PAGE) {
        bytes data;
        add_tagw(data, TAG_START, static_cast<u16>(start));
        bytes command = proprietary(Commands.listIns, which, data);
        command << LIST_LE;
        bytes answer(258, 0);
        send(command, answer);
        checkSW(answer);

        const bytes page = answerData(answer);
        bytes names;
        bytes more;
        if (!findElement(page, TAG_FIDS, names) || !findElement(page, TAG_MORE, more))
            Raise(0x6281);
        // A card that hands out the same page again would never reach its end.
        if (start != 0 && page == previousPage) break;
        // An odd last byte names no FID.
        for (std::size_t i = 0; i + 1 < names.size(); i += 2)
            fids.push_back(static_cast<u16>(names[i] << 8 | names[i + 1]));
        if (bigEndian(more) == 0) break;
        previousPage = page;
    }
    return fids;
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::read_bit(bytes& chunk, u16 offset) {
    checkInside(m_cursor.object(), offset, chunk.size(), 0x6282);
    if (chunk.size() > CHUNK) Raise(0x6282);
    bytes data;
    add_tagw(data, TAG_OFFSET, offset);
    bytes command = proprietary(Commands.readIns, 0x00, data);
    command << static_cast<u8>(chunk.size());
    chunk = exactAnswer(command, chunk.size(), 0x6282);
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::write_bit(const bytes& chunk, u16 offset) {
    checkInside(m_cursor.object(), offset, chunk.size(), 0x6A84);
    if (chunk.size() > CHUNK) Raise(0x6A84);
    bytes data;
    add_tagw(data, TAG_OFFSET, offset);
    add_tag1(data, TAG_DATA, chunk);
    bytes answer(258, 0);
    send(proprietary(Commands.writeIns, 0x00, data), answer);
    checkSW(answer);
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::volatile_update() {
    bytes answer(258, 0);
    send(volatileMarkerCommand(Commands.markerIns), answer);
    checkSW(answer);
}

template <const JavaFSCommands& Commands>
void CFSJavaFamily<Commands>::raiseRefusal(const bytes& answer) {
    const u16 sw = extractSW(answer);
    raiseSW(sw == SW_REFUSED ? 0x6900 : sw);
}

template class CFSJavaFamily<JAVA_FS_COMMANDS>;
template class CFSJavaFamily<MINSA_FS_COMMANDS>;

}  // namespace libapdu

#include "appfs/fs_velt.h"

#include <algorithm>

#include "answer_data.h"
#include "appfs/volatile_marker.h"
#include "best_effort.h"
#include "tlv.h"

namespace libapdu {

namespace {

const u16 MASTER_FILE = 0x3F00;
const path APPLICATION_DIR = {0x3F00, 0x6666};
const path FIPS_APPLICATION_DIR = {0x3F00, 0x6666, 0x5000};
const path VOLATILE_PATH = {0x3F00, 0x6666, 0x0001};

const u8 TAG_FCP = 0x6F;
const u8 TAG_DESCRIPTOR = 0x82;
const u8 TAG_PROPRIETARY = 0x85;
const u8 TAG_FID = 0x83;
const u8 TAG_ACCESS = 0x86;
const u8 TAG_DIRECTORY_SIZE = 0x81;
const u8 DESCRIPTOR_DIRECTORY = 0x38;
const u8 DESCRIPTOR_FILE = 0x01;

const u8 TYPE_FILE = 1;
const u8 TYPE_DIRECTORY = 2;

// A file is guarded by its read access and six write accesses, a directory by eight.
const std::size_t FILE_WRITE_ACCESSES = 6;
const std::size_t DIRECTORY_ACCESSES = 8;

const u8 LIST_DIRECTORIES = 0x00;
const u8 LIST_FILES = 0x01;
const u16 LIST_LIMIT = 256;

// CREATE answers 6A80 for a name already taken, DELETE 6981 for an object it refuses.
const u16 SW_CREATE_EXISTS = 0x6A80;
const u16 SW_DELETE_REFUSED = 0x6981;

// The first value byte of 6F / 82; false when the element is missing, malformed or empty.
bool descriptorByte(const CTLV& fcp, u8& descriptor) {
    const CTLV element = fcp.getChild(TAG_DESCRIPTOR);
    if (element.size() == 0) return false;
    descriptor = *element.begin();
    return true;
}

}  // namespace

CFSVelt::CFSVelt(IApplet* applet)
    : CFSCommon(applet), m_cursor(applet, [this](const path& p) { select(p); }) {}

void CFSVelt::select(path p) {
    // Only a path below the application directory needs to know whether the token is a
    // FIPS one, which may take a command of its own.
    const bool fromMf = !p.empty() && p.front() == MASTER_FILE;
    const path full =
        fromMf ? p : fromMasterFile(std::move(p), isFips() ? FIPS_APPLICATION_DIR : APPLICATION_DIR);
    const bytes command = selectPathCommand(0x00, 0xA4, 0x00, path(full.begin() + 1, full.end()));
    m_cursor.moving([&] {
        bytes answer(258, 0);
        send(command, answer);
        checkSW(answer);
        m_cursor.stand(full, describe(answerData(answer)));
    });
}

// Three lookups that stand alone: a missing or malformed element leaves what its lookup would
// have set at the default, and the next lookup still runs.
CFileInfo CFSVelt::describe(const bytes& data) const {
    CFileInfo info;
    const CTLV root(data.data(), data.size());
    u8 descriptor = 0;
    try {
        const CTLV fcp = root.getChild(TAG_FCP);
        if (descriptorByte(fcp, descriptor) && descriptor != DESCRIPTOR_DIRECTORY)
            info.size = static_cast<u16>(fcp.getChild(tag_file_size()).asNumber());
    } catch (int) {
    }
    try {
        if (descriptorByte(root.getChild(TAG_FCP), descriptor))
            info.type = descriptor == DESCRIPTOR_DIRECTORY ? TYPE_DIRECTORY : TYPE_FILE;
    } catch (int) {
    }
    try {
        // An empty access element says nothing: the access bytes keep their defaults.
        const bytes access = root.getChild(TAG_FCP).getChild(TAG_ACCESS).asBytes();
        if (!access.empty() && info.type == TYPE_DIRECTORY) {
            info.readAccess = 0;
            info.writeAccess = access[0];
        } else if (!access.empty() && info.type == TYPE_FILE) {
            info.readAccess = access[0];
            info.writeAccess = access.size() > 1 ? access[1] : 0xFF;
        }
    } catch (int) {
    }
    return info;
}

void CFSVelt::create(u16 fid, CFileInfo info) {
    static const CreateTemplate layout = {TAG_FCP, {0x00, 0x00}, {0x00, 0x00, 0x00}};
    createWith(layout, fid, info);
}

void CFSVelt::createWith(const CreateTemplate& layout, u16 fid, const CFileInfo& info) {
    valid_name(fid);
    const bool directory = info.type == TYPE_DIRECTORY;
    if (!directory && info.type != TYPE_FILE) Raise(0xFACE);
    bytes descriptor{directory ? DESCRIPTOR_DIRECTORY : DESCRIPTOR_FILE};
    descriptor << layout.descriptorTail;
    // A directory is made empty, guarded by its write access alone.
    bytes access;
    if (directory)
        access.assign(DIRECTORY_ACCESSES, info.writeAccess);
    else
        access << info.readAccess << bytes(FILE_WRITE_ACCESSES, info.writeAccess);

    bytes body;
    add_tag1(body, TAG_DESCRIPTOR, descriptor);
    add_tag1(body, TAG_PROPRIETARY, layout.proprietary);
    add_tagw(body, TAG_FID, fid);
    if (directory)
        add_tagw(body, TAG_DIRECTORY_SIZE, 0);
    else
        add_tagw(body, tag_file_size(), info.size);
    add_tag1(body, TAG_ACCESS, access);
    bytes data;
    add_tag1(data, layout.outer, body);
    bytes command;
    command << 0x00 << 0xE0 << 0x00 << 0x00;
    add_1(command, data);

    // The marker moves the card to its own file: taking the object back means selecting
    // the directory it was made in first. Where the cursor names none, the object stays: a
    // delete by its name in another directory could take what this create did not make.
    // Where the cursor is not known, nothing is sent.
    const std::optional<path> madeIn = currentDirectory();
    bytes answer(258, 0);
    send(command, answer);
    const u16 sw = extractSW(answer);
    raiseSW(sw == SW_CREATE_EXISTS ? 0x6A89 : sw);
    try {
        volatile_update();
    } catch (...) {
        // The object stands made, at its full size and empty, while its creator hears of a
        // failure and counts it as never made.
        if (madeIn) {
            bestEffort([&] {
                select(*madeIn);
                bytes ignored(258, 0);
                send(deleteCommand(fid), ignored);
            });
        }
        throw;
    }
}

void CFSVelt::remove() {
    removeFromParent(m_cursor, [&](u16 fid) {
        bytes answer(258, 0);
        send(deleteCommand(fid), answer);
        const u16 sw = extractSW(answer);
        raiseSW(sw == SW_DELETE_REFUSED ? 0x6900 : sw);
    });
    volatile_update();
}

std::optional<path> CFSVelt::currentDirectory() {
    const path& where = m_cursor.where();
    const u8 type = m_cursor.object().type;
    if (type == TYPE_DIRECTORY) return where;
    if (type == TYPE_FILE && where.size() > 1) return path(where.begin(), where.end() - 1);
    return std::nullopt;
}

bytes CFSVelt::deleteCommand(u16 fid) {
    bytes command;
    command << 0x00 << 0xE4 << 0x00 << 0x00;
    bytes name;
    add_w(name, fid);
    add_1(command, name);
    return command;
}

std::vector<u16> CFSVelt::list(u8 kind) {
    if (m_cursor.object().type != TYPE_DIRECTORY) Raise(0x6283);
    const u8 which = kind == TYPE_DIRECTORY ? LIST_DIRECTORIES : LIST_FILES;

    std::vector<u16> fids;
    u16 counter = 0;
    bytes previousPage;
    for (;;) {
        const u16 before = counter;
        bytes command;
        command << 0x80 << 0x16 << which << static_cast<u8>(counter & 0xFF) << 0x00;
        bytes answer(258, 0);
        send(command, answer);
        checkSW(answer);

        const bytes page = answerData(answer);
        // A card that hands out the same entries again would only repeat itself.
        if (counter != 0 && !page.empty() && page == previousPage) break;
        const CTLV root(page.data(), page.size());
        try {
            CTLV entry = root.getChild(TAG_FCP);
            for (;;) {
                try {
                    fids.push_back(static_cast<u16>(entry.getChild(TAG_ACCESS).asNumber()));
                    ++counter;
                } catch (int) {
                    // An entry without a readable name is skipped.
                }
                entry = root.getChild(TAG_FCP, &entry);
            }
        } catch (int) {
            // No further entry on this page.
        }
        if (counter >= LIST_LIMIT || counter <= before) break;
        previousPage = page;
    }
    return fids;
}

void CFSVelt::read_bit(bytes& chunk, u16 offset) {
    checkInside(m_cursor.object(), offset, chunk.size(), 0x6282);
    if (chunk.empty() || chunk.size() > CHUNK) Raise(0x6282);
    bytes command;
    command << 0x00 << 0xB0;
    add_w(command, offset);
    command << static_cast<u8>(chunk.size());
    chunk = exactAnswer(command, chunk.size(), 0x6282);
}

void CFSVelt::write_bit(const bytes& chunk, u16 offset) {
    checkInside(m_cursor.object(), offset, chunk.size(), 0x6A84);
    if (chunk.size() > CHUNK) Raise(0x6A84);
    bytes command;
    command << 0x00 << 0xD6;
    add_w(command, offset);
    add_1(command, chunk);
    bytes answer(258, 0);
    send(command, answer);
    raiseSW(extractSW(answer));
}

void CFSVelt::volatile_update() {
    struct LoseCursor {
        CCursor& cursor;
        ~LoseCursor() { cursor.lose(); }
    } afterwards{m_cursor};
    try {
        const bytes marker = volatileMarkerBytes();
        select(VOLATILE_PATH);
        write(marker, 0);
    } catch (const IException&) {
    }
}

}  // namespace libapdu

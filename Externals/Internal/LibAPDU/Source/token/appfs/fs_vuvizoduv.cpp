#include "appfs/fs_vuvizoduv.h"

#include <algorithm>

#include "appfs/vuvizoduv_fcp.h"
#include "appfs/vuvizoduv_names.h"
#include "appfs/vuvizoduv_templates.h"
#include "best_effort.h"
#include "card_outcome.h"
#include "libapdu.helper.h"
#include "path_join.h"
#include "tlv.h"

namespace libapdu {

using namespace vuvizoduv;

const path CFSVuvizoduv::ROZIRA_HOMEDIR = {0x3F00, 0x3000, 0x3002, 0x5000};
const path CFSVuvizoduv::PRIVATE_DIR = {0x3F00, 0x3000, 0x3002};
const path CFSVuvizoduv::PUBLIC_DIR = {0x3F00, 0x3000, 0x3001};

namespace {

constexpr std::size_t ANSWER_BUFFER = 258;
constexpr std::size_t STATUS_ONLY = 2;
constexpr u16 CARD_FULL = 0x6A80;
// The largest size a file may have, and the largest it may be given later.
constexpr u16 MAX_CREATE_SIZE = 0x7FFF;
constexpr u16 MAX_RESIZE_SIZE = 0x7FFE;
constexpr std::size_t CHUNK = 0xFF;
// Named directories are 0001 to 00FF.
constexpr u16 FIRST_NAMED = 0x01;
constexpr u16 LAST_NAMED = 0xFF;

constexpr u8 LIST_FILES = 0x01;
constexpr u8 LIST_DIRECTORIES = 0x38;
constexpr u8 LIST_KEY_FILES = 0x08;
constexpr std::size_t ITEM_FID = 2;

// The login types whose conditions are aligned to the user's.
bool isLoginType(u8 condition) {
    return condition == 0x20 || condition == 0x23 || condition == 0x24 || condition == 0x25;
}

bool startsWith(const path& p, const path& prefix) {
    return p.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.begin());
}

}  // namespace

CFSVuvizoduv::CFSVuvizoduv(IApplet* applet) : CFSCommon(applet), homePath(ROZIRA_HOMEDIR) {}

bool CFSVuvizoduv::underHome(const path& p) const { return startsWith(p, homePath); }

// ---------------------------------------------------------------------------------------
// Selection

void CFSVuvizoduv::forgetCard() { cardLost(); }

void CFSVuvizoduv::cardLost() {
    realPath.clear();
    namePath.clear();
    securityAttributes.clear();
    current = CFileInfo();
    cardKnown = false;
    // Before any select there is nothing to make again: the facet is as new.
    selectAgain = !requestedPath.empty();
    if (!selectAgain) fidTrail.clear();
}

void CFSVuvizoduv::selectionGone() {
    cardLost();
    requestedPath.clear();
    fidTrail.clear();
    selectAgain = false;
}

void CFSVuvizoduv::noticeMoves() {
    if (cardKnown && m_mark != applet()->cardPosition().mark()) cardLost();
}

void CFSVuvizoduv::standOnCallersSelection() {
    noticeMoves();
    if (!selectAgain) {
        if (!cardKnown) Raise(0x6900);
        return;
    }
    const std::vector<u16> byFid = fidTrail;
    try {
        select(requestedPath);
        for (u16 fid : byFid) selectByFID(fid);
    } catch (...) {
        // Still to be made again, the whole way, next time.
        fidTrail = byFid;
        cardLost();
        throw;
    }
}

void CFSVuvizoduv::returnToCallersSelection() {
    noticeMoves();
    if (selectAgain) standOnCallersSelection();
}

template <class Steps>
auto CFSVuvizoduv::leavingCallersSelection(Steps&& steps) -> decltype(steps()) {
    struct Back {
        CFSVuvizoduv& fs;
        ~Back() { fs.cardLost(); }
    } back{*this};
    return steps();
}

CFileInfo CFSVuvizoduv::info() {
    standOnCallersSelection();
    return current;
}

void CFSVuvizoduv::select(path p) {
    const path full = fromMasterFile(std::move(p), homePath);
    // Nothing is to be made again on the way: this select is the caller's new one.
    selectAgain = false;
    try {
        resolve(full);
    } catch (...) {
        // The steps may have left the card anywhere. The caller's last selection stays the
        // one that counts, and is made again before anything acts on the card.
        cardLost();
        throw;
    }
    requestedPath = full;
    fidTrail.clear();
}

void CFSVuvizoduv::resolve(const path& full) {
    // The DF name of an earlier select says nothing about this one: were it kept, a remove
    // after a failed select of the same path would delete whatever directory the card was
    // left in.
    realPath.clear();
    namePath.clear();

    if (!underHome(full)) {
        selectPath(full);
        realPath = full;
        return;
    }
    if (full.size() == homePath.size()) {
        selectHome();
        realPath = full;
        return;
    }

    path below(full.begin() + static_cast<std::ptrdiff_t>(homePath.size()), full.end());
    selectPath(homePath);
    // The request names a named directory...
    try {
        const path named = joined(homePath, selectName(below));
        selectPath(named);
        realPath = named;
        return;
    } catch (const IException& e) {
        if (!cardFoundNothing(e)) throw;
    }
    // ...or an object inside the named directory of its parent.
    const u16 last = below.back();
    below.pop_back();
    if (!below.empty()) {
        try {
            const path object = joined(joined(homePath, selectName(below)), last);
            selectPath(object);
            realPath = object;
            return;
        } catch (const IException& e) {
            if (!cardFoundNothing(e)) throw;
        }
    }
    Raise(0x6A82);
}

void CFSVuvizoduv::selectHome() {
    try {
        selectPath(homePath);
        return;
    } catch (const IException& e) {
        // Only the card's own "not found" says that there is no home directory to select.
        if (!cardFoundNothing(e)) throw;
    }
    // The record asks the PIN facet for the user PIN reference, which may talk to the card;
    // it is made before the parent is selected so that nothing moves the card away from it.
    const CFileInfo record = FileMakeDirInfo(adapter());
    selectPath(path(homePath.begin(), homePath.end() - 1));
    createSimple(homePath.back(), record);
    try {
        selectPath(homePath);
    } catch (...) {
        takeBackHome();
        throw;
    }
}

void CFSVuvizoduv::takeBackHome() {
    // Only a SELECT that the card accepted says where it stands: a DELETE sent on the strength
    // of a failed one could hit the parent directory.
    bestEffort([&] {
        selectPath(homePath);
        deleteCurrent();
    });
}

void CFSVuvizoduv::selectSimple(const path& p) {
    returnToCallersSelection();
    selectPath(p);
}

bool CFSVuvizoduv::selectPath(const path& p) {
    const bool knownBefore = cardKnown;
    cardKnown = false;
    bytes answer(ANSWER_BUFFER, 0);
    try {
        m_mark = applet()->cardPosition().moved();
        send(vuvizoduv::selectPathCommand(p), answer);
        checkSW(answer);
    } catch (const IException& e) {
        // Refused by the card, the select leaves it where it was, as do the fields.
        if (cardDidNotCarryOut(e)) cardKnown = knownBefore;
        throw;
    }
    const bool named = takeFcp(answer, false);
    cardKnown = true;
    return named;
}

bytes CFSVuvizoduv::selectDfName(const path& name) {
    bytes command;
    command << 0x80 << 0xA4 << 0x04 << 0x0C;
    add_1(command, dfNameOf(name));
    command << 0x00;
    bytes answer(ANSWER_BUFFER, 0);
    m_mark = applet()->cardPosition().moved();
    send(command, answer);
    checkSW(answer);
    return answer;
}

u16 CFSVuvizoduv::selectName(const path& name) {
    if (name.size() > MAX_LOGICAL_DEPTH) Raise(0x6A82);
    return fcpFileId(selectDfName(name));
}

void CFSVuvizoduv::selectByName(path name) {
    if (name.size() > MAX_LOGICAL_DEPTH) Raise(0x6A82);
    u16 fid = 0;
    try {
        selectPath(homePath);
        fid = fcpFileId(selectDfName(name));
    } catch (...) {
        cardLost();
        throw;
    }
    namePath = joined(homePath, name);
    requestedPath = namePath;
    realPath = joined(homePath, fid);
    fidTrail.clear();
    selectAgain = false;
}

void CFSVuvizoduv::selectByFID(u16 fid) {
    // The identifier is looked for in the card's current directory.
    standOnCallersSelection();
    bytes command;
    command << 0x80 << 0xA4 << 0x00 << 0x0C;
    bytes id;
    add_w(id, fid);
    add_1(command, id);
    command << 0x00;
    knowingWhereTheCardStands(
        [&] {
            bytes answer(ANSWER_BUFFER, 0);
            m_mark = applet()->cardPosition().moved();
            send(command, answer);
            checkSW(answer);
            takeFcp(answer, true);
        },
        cardDidNotCarryOut, [this] { cardLost(); });
    fidTrail.push_back(fid);
}

bool CFSVuvizoduv::takeFcp(const bytes& answer, bool keyFileAsFile) {
    // A success without a template tells nothing of what the card selected; the fields of
    // the object selected before would then stand for it (a file taken for the directory it
    // lies in, and removed as one).
    if (!hasFcp(answer)) Raise(0x6281);
    const Fcp fcp = readFcp(answer);
    if (fcp.kind) {
        if (*fcp.kind == KIND_DF)
            current.type = 2;
        else if (keyFileAsFile || *fcp.kind == KIND_EF)
            current.type = 1;
        else if (*fcp.kind == KIND_KEY_FILE)
            current.type = 4;
    }
    if (fcp.size) current.size = *fcp.size;
    if (current.type == 2) current.size = 0;

    const bool attributed =
        current.type == 1 || current.type == 2 || (current.type == 4 && !keyFileAsFile);
    if (attributed && fcp.attributes) takeAttributes(*fcp.attributes);

    if (!fcp.dfName) return false;
    namePath = joined(homePath, logicalPathOf(*fcp.dfName));
    return true;
}

void CFSVuvizoduv::takeAttributes(const bytes& attributes) {
    securityAttributes = attributes;
    // Conditions sit at the odd positions; one the card left out keeps the earlier value.
    if (current.type == 2) {
        current.readAccess = 0;
        if (attributes.size() > 1) current.writeAccess = attributes[1];
    } else if (current.type == 1) {
        if (attributes.size() > 1) current.readAccess = attributes[1];
        if (attributes.size() > 3) current.writeAccess = attributes[3];
    }
    if (loginType == 0) return;
    try {
        alignAttributes(attributes);
    } catch (const IException&) {
        // The card keeps its attributes; the selection itself stands.
    }
}

void CFSVuvizoduv::alignAttributes(const bytes& attributes) {
    bytes aligned = attributes;
    for (std::size_t i = 1; i < aligned.size(); i += 2)
        if (isLoginType(aligned[i]) && aligned[i] != loginType) aligned[i] = loginType;
    if (aligned == attributes) return;
    // The update travels behind a one-byte Lc.
    if (aligned.size() > 0xFF) Raise(0x6281);
    TagValue fcp(0x62, bytes());
    fcp.Append(TagValue(0x86, aligned));
    bytes command;
    command << 0x80 << 0xE8 << 0x00 << 0x00;
    add_1(command, fcp.Format());
    bytes answer(STATUS_ONLY, 0);
    send(command, answer);
    checkSW(answer);
}

// ---------------------------------------------------------------------------------------
// Creation

void CFSVuvizoduv::create(u16 fid, CFileInfo info) {
    valid_name(fid);
    if (info.size > MAX_CREATE_SIZE) Raise(0x6400);
    standOnCallersSelection();
    // A directory below a named one becomes a named directory of its own, and whatever is
    // created in the home directory itself is one too.
    const bool named = (info.type == 2 && realPath != requestedPath) || isHome(realPath);
    if (named)
        leavingCallersSelection([&] { createNamed(fid, info); });
    else
        createSimple(fid, info);
}

path CFSVuvizoduv::directoryOf(const path& selected) const {
    if (current.type != 1 || selected.empty()) return selected;
    return path(selected.begin(), selected.end() - 1);
}

void CFSVuvizoduv::createNamed(u16 fid, const CFileInfo& info) {
    const path parent = directoryOf(requestedPath);
    const std::size_t home = std::min(parent.size(), homePath.size());
    path logical(parent.begin() + static_cast<std::ptrdiff_t>(home), parent.end());
    logical.push_back(fid);
    if (logical.size() > MAX_LOGICAL_DEPTH) Raise(0x6400);

    bool exists = true;
    try {
        resolve(joined(parent, fid));
    } catch (const IException& e) {
        // Only the card's own "not found" says that the name is free.
        if (!cardFoundNothing(e)) throw;
        exists = false;
    }
    if (exists) Raise(0x6A89);

    selectPath(homePath);
    const std::vector<u16> taken = listSimple(2);
    u16 nn = FIRST_NAMED;
    while (nn <= LAST_NAMED && std::find(taken.begin(), taken.end(), nn) != taken.end()) ++nn;
    if (nn > LAST_NAMED) Raise(0x6400);

    bytes answer(STATUS_ONLY, 0);
    send(createNamedDirectoryCommand(static_cast<u8>(nn), dfNameOf(logical), info), answer);
    const u16 sw = extractSW(answer);
    if (sw == CARD_FULL) Raise(0x6400);
    raiseSW(sw);
}

void CFSVuvizoduv::createSimple(u16 fid, CFileInfo info) {
    valid_name(fid);
    if (info.size > MAX_CREATE_SIZE) Raise(0x6400);
    standOnCallersSelection();
    bytes command;
    switch (info.type) {
        case 1:
            command = createFileCommand(fid, info, objectFileName(directoryOf(realPath), fid));
            break;
        case 2:
            command = createDirectoryCommand(fid, info);
            break;
        case 4:
            command = createKeyFileCommand(fid, info.size, pinUser());
            break;
        default:
            Raise(0xFACE);
    }
    // The user's reference may have been read from the card just now, which moves it.
    standOnCallersSelection();
    bytes answer(STATUS_ONLY, 0);
    send(command, answer);
    const u16 sw = extractSW(answer);
    if (info.type == 2 && sw == CARD_FULL) Raise(0x6400);
    raiseSW(sw);
}

// ---------------------------------------------------------------------------------------
// Removal and size

void CFSVuvizoduv::remove() {
    standOnCallersSelection();
    const bool plainObject = realPath == requestedPath && !isHome(realPath);
    if (current.type == 1 || plainObject || namePath == requestedPath) {
        removeSimple();
        return;
    }
    // Every named directory whose logical path begins with the request goes; a DF without
    // a DF name is never touched.
    const path request = requestedPath;
    leavingCallersSelection([&] {
        selectPath(homePath);
        for (u16 fid : listSimple(2)) {
            if (selectPath(joined(homePath, fid)) && startsWith(namePath, request)) deleteCurrent();
        }
    });
    selectionGone();
}

void CFSVuvizoduv::removeSimple() {
    standOnCallersSelection();
    deleteCurrent();
    selectionGone();
}

void CFSVuvizoduv::deleteCurrent() {
    bytes command;
    command << 0x00 << 0xE4 << static_cast<u8>(current.type == 2 ? 0x01 : 0x00) << 0x00;
    // A refusal to carry it out leaves the object, and the card on it; anything else, nobody
    // knows.
    knowingWhereTheCardStands(
        [&] {
            bytes answer(STATUS_ONLY, 0);
            send(command, answer);
            checkSW(answer);
        },
        cardDidNotCarryOut, [this] { cardLost(); });
}

void CFSVuvizoduv::resize(u16 size) {
    if (size > MAX_RESIZE_SIZE) Raise(0x6400);
    standOnCallersSelection();
    bytes data;
    add_w(data, size);
    data << 0x00 << 0x00;
    bytes command;
    command << 0x80 << 0x32 << 0x00 << 0x01;
    add_1(command, data);
    bytes answer(STATUS_ONLY, 0);
    send(command, answer);
    checkSW(answer);
}

// ---------------------------------------------------------------------------------------
// Listing

std::vector<u16> CFSVuvizoduv::list(u8 kind) {
    standOnCallersSelection();
    if (current.type != 2) Raise(0x6283);
    if (kind != 1 && kind != 2) Raise(0xFACE);
    if (kind == 1) return listSimple(1);
    if (realPath == requestedPath && !isHome(realPath)) return listSimple(2);
    return leavingCallersSelection([&] { return listNamed(); });
}

std::vector<u16> CFSVuvizoduv::listNamed() {
    const path request = requestedPath;
    selectPath(homePath);
    std::vector<u16> children;
    for (const bytes& item : listItems(listCommand(LIST_DIRECTORIES))) {
        if (item.size() < ITEM_FID) break;
        // An item without a whole DF name names no logical directory.
        if (item.size() < ITEM_FID + DF_NAME_LENGTH) continue;
        namePath = joined(homePath, logicalPathOf(item.data() + ITEM_FID, DF_NAME_LENGTH));
        if (namePath.size() == request.size() + 1 && startsWith(namePath, request))
            children.push_back(namePath.back());
    }
    return children;
}

std::vector<u16> CFSVuvizoduv::listSimple(u8 kind) {
    standOnCallersSelection();
    if (current.type != 2) Raise(0x6283);
    u8 p1 = 0;
    switch (kind) {
        case 1:
            p1 = LIST_FILES;
            break;
        case 2:
            p1 = LIST_DIRECTORIES;
            break;
        case 4:
            p1 = LIST_KEY_FILES;
            break;
        default:
            Raise(0xFACE);
    }
    std::vector<u16> fids;
    for (const bytes& item : listItems(listCommand(p1))) {
        if (item.size() < ITEM_FID) break;
        fids.push_back(static_cast<u16>(item[0] << 8 | item[1]));
    }
    return fids;
}

bytes CFSVuvizoduv::listCommand(u8 p1) {
    bytes command;
    command << 0x80 << 0x30 << p1 << 0x00 << 0x00;
    bytes answer;
    applet()->pack()->chain(command, answer);
    checkSW(answer);
    return answer;
}

// ---------------------------------------------------------------------------------------
// Chunks

u16 CFSVuvizoduv::bit_size() { return CHUNK; }

void CFSVuvizoduv::checkChunk(u16 offset, std::size_t length, u16 code) const {
    checkInside(current, offset, length, code);
    // Le and Lc are one byte each.
    if (length > CHUNK) Raise(code);
}

void CFSVuvizoduv::read_bit(bytes& chunk, u16 offset) {
    standOnCallersSelection();
    checkChunk(offset, chunk.size(), 0x6282);
    if (chunk.empty()) return;
    bytes command;
    command << 0x00 << 0xB0;
    add_w(command, offset);
    command << static_cast<u8>(chunk.size());
    chunk = exactAnswer(command, chunk.size(), 0x6282);
}

void CFSVuvizoduv::write_bit(const bytes& chunk, u16 offset) {
    standOnCallersSelection();
    checkChunk(offset, chunk.size(), 0x6A84);
    if (chunk.empty()) return;
    bytes command;
    command << 0x00 << 0xD6;
    add_w(command, offset);
    add_1(command, chunk);
    bytes answer(STATUS_ONLY, 0);
    send(command, answer);
    checkSW(answer);
}

}  // namespace libapdu

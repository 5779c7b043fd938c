#include "appfs/datastore_objects.h"

#include <algorithm>
#include <unordered_set>

namespace libapdu {

namespace {

constexpr u8 CLA = 0x80;
constexpr u8 INS = 0x20;
constexpr u8 P1_OPEN_WRITE_BUFFER = 0x10;
constexpr u8 P1_DELETE = 0x20;
constexpr u8 P1_READ = 0x30;
constexpr u8 P1_WRITE_BUFFER = 0x40;
constexpr u8 P1_COMMIT = 0x50;
constexpr u8 P1_ENUMERATE = 0x60;

constexpr u8 COMMIT_AS_NEW = 0x01;
constexpr u8 COMMIT_INTO_EXISTING = 0x00;

// The card's answer when it cannot open a write buffer of the asked size.
constexpr u16 NO_ROOM = 0x6F00;

constexpr u16 NOT_FOUND = 0x6A82;
constexpr u16 ACCESS_REFUSED = 0x6900;
constexpr u16 MALFORMED = 0x6281;

u16 bigEndianAt(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

bytes dataOf(const bytes& answer) { return bytes(answer.begin(), answer.end() - 2); }

// The card hides a private object from a caller without the right to it: its "no such
// object" then means access refused.
template <typename Call>
auto privateAware(bool isPrivate, Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const IException& e) {
        if (isPrivate && e.code() == NOT_FOUND) Raise(ACCESS_REFUSED);
        throw;
    }
}

}  // namespace

tagRecordInfo tagRecordInfo::fromWire(const u8* p) {
    return tagRecordInfo{bigEndianAt(p), bigEndianAt(p + 2), p[4], bigEndianAt(p + 5)};
}

bytes CDataStoreObjects::exchange(u8 p1, const bytes& data) {
    bytes command;
    command << CLA << INS << p1 << static_cast<u8>(0x00);
    add_1(command, data);
    command << static_cast<u8>(0x00);
    bytes answer(258, 0);
    send(command, answer);
    return answer;
}

std::vector<tagRecordInfo> CDataStoreObjects::page(u16 start) {
    bytes from;
    add_w(from, start);
    const bytes answer = exchange(P1_ENUMERATE, from);
    checkSW(answer);
    const std::size_t length = answer.size() - 2;
    if (length % tagRecordInfo::WIRE_SIZE != 0) Raise(MALFORMED);
    std::vector<tagRecordInfo> records;
    for (std::size_t at = 0; at < length; at += tagRecordInfo::WIRE_SIZE)
        records.push_back(tagRecordInfo::fromWire(&answer[at]));
    return records;
}

std::vector<tagRecordInfo> CDataStoreObjects::enumerate() {
    std::vector<tagRecordInfo> records;
    std::unordered_set<u16> seen;
    u16 start = 0;
    for (;;) {
        const std::vector<tagRecordInfo> listed = page(start);
        if (listed.empty()) break;

        u16 last = start;
        for (const tagRecordInfo& record : listed) {
            if (record.handle == NO_HANDLE) return records;
            if (seen.insert(record.handle).second) records.push_back(record);
            last = record.handle;
        }
        // The next page starts after the last record listed; a card whose pages do not
        // move forward would otherwise be asked the same question for ever.
        const u16 next = static_cast<u16>(last + 1);
        if (next <= start) break;
        start = next;
    }
    return records;
}

bytes CDataStoreObjects::openWriteBufferAnswer(u16 size) {
    bytes total;
    add_w(total, size);
    return exchange(P1_OPEN_WRITE_BUFFER, total);
}

void CDataStoreObjects::openWriteBuffer(u16 size) { checkSW(openWriteBufferAnswer(size)); }

u16 CDataStoreObjects::commitNew(bool isPrivate, u16 label, u16 size) {
    bytes data;
    data << COMMIT_AS_NEW << static_cast<u8>(isPrivate ? 0x01 : 0x00);
    add_w(data, label);
    try {
        const bytes answer = exchange(P1_COMMIT, data);
        checkSW(answer);
        if (answer.size() < 4) Raise(MALFORMED);
        return bigEndianAt(&answer[0]);
    } catch (const IException&) {
        // An object made without its handle reaching us would stay on the card unnamed; the
        // layouts would store the same file or table a second time beside it.
        const u16 made = madeUnanswered(isPrivate, label, size);
        if (made != NO_HANDLE) return made;
        throw;
    }
}

u16 CDataStoreObjects::madeUnanswered(bool isPrivate, u16 label, u16 size) {
    if (!m_known) return NO_HANDLE;
    const tagRecordInfo expected{NO_HANDLE, label, static_cast<u8>(isPrivate ? 1 : 0), size};
    std::vector<tagRecordInfo> listed;
    try {
        listed = enumerate();
    } catch (...) {
        lostTrack(&expected);
        return NO_HANDLE;
    }
    u16 made = NO_HANDLE;
    for (const tagRecordInfo& r : listed) {
        if (r.label != label || r.size != size || (r.priv != 0) != isPrivate || m_known(r.handle))
            continue;
        if (made != NO_HANDLE) {
            lostTrack(&expected);
            return NO_HANDLE;
        }
        made = r.handle;
    }
    return made;
}

bool CDataStoreObjects::holds(u16 handle) {
    // The card lists objects from the start handle up, so the object, if it is there, comes
    // first; any record of the page will do.
    for (const tagRecordInfo& r : page(handle))
        if (r.handle == handle) return true;
    return false;
}

void CDataStoreObjects::commitExisting(u16 handle) {
    bytes data;
    data << COMMIT_INTO_EXISTING;
    add_w(data, handle);
    checkSW(exchange(P1_COMMIT, data));
}

void CDataStoreObjects::remove(u16 handle) {
    bytes data;
    add_w(data, handle);
    checkSW(exchange(P1_DELETE, data));
}

void CDataStoreObjects::remove(u16 handle, const std::function<void()>& onGone) {
    try {
        remove(handle);
    } catch (const IException&) {
        bool gone = false;
        try {
            gone = !holds(handle);
        } catch (...) {
            lostTrack(nullptr);
        }
        try {
            if (gone) onGone();
        } catch (...) {
            // What could not be settled stays as it was; the delete's own failure is what
            // the caller hears of.
        }
        throw;
    }
    onGone();
}

u16 CDataStoreObjects::storeNew(u16 size, bool isPrivate, u16 label) {
    openWriteBuffer(size);
    return commitNew(isPrivate, label, size);
}

u16 CDataStoreObjects::rewrite(const Target& object, const bytes& image,
                               const PieceWriter& writePiece, const Recreation& recreation) {
    const u16 size = static_cast<u16>(image.size());
    const bytes opened = openWriteBufferAnswer(size);
    // The status word is looked at before the family's table folds 6F00 into "no space".
    const bool recreate = extractSW(opened) == NO_ROOM;
    if (recreate) {
        if (recreation.beforeDelete) recreation.beforeDelete();
        remove(object.handle, recreation.onDeleted ? recreation.onDeleted : [] {});
        openWriteBuffer(size);
    } else {
        checkSW(opened);
    }
    for (std::size_t at = 0; at < image.size(); at += PIECE) {
        const std::size_t n = std::min<std::size_t>(PIECE, image.size() - at);
        writePiece(bytes(image.begin() + at, image.begin() + at + n), static_cast<u16>(at));
    }
    if (recreate) return commitNew(object.isPrivate, object.label, size);
    commitExisting(object.handle);
    return object.handle;
}

bytes CDataStoreObjects::read(u16 handle, u16 offset, u16 length, bool isPrivate) {
    bytes data;
    add_w(data, handle);
    add_w(data, offset);
    add_w(data, length);
    return privateAware(isPrivate, [&] {
        const bytes answer = exchange(P1_READ, data);
        checkSW(answer);
        return dataOf(answer);
    });
}

void CDataStoreObjects::writeBuffer(u16 offset, const bytes& piece, bool isPrivate) {
    bytes data;
    add_w(data, offset);
    add_w(data, static_cast<u16>(piece.size()));
    data << piece;
    privateAware(isPrivate, [&] { checkSW(exchange(P1_WRITE_BUFFER, data)); });
}

}  // namespace libapdu

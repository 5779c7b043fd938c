// The DataStore applet's object store: a flat set of objects, each with a handle the card
// gives it, a label and a private flag the host gives it, and a content of fixed size. New
// content is gathered in the applet's write buffer and committed as a new object or into an
// existing one. Both file-system layouts reach the store only through this class, in the
// fixed sequences below; every answer goes through the applet's status words.
#pragma once

#include <functional>
#include <vector>

#include "facet_base.h"

namespace libapdu {

// One object as ENUMERATE OBJECTS lists it: 7 bytes, 16-bit fields big-endian.
struct tagRecordInfo {
    u16 handle;
    u16 label;
    u8 priv;  // 0 public, any other value private
    u16 size;

    static constexpr std::size_t WIRE_SIZE = 7;
    // Reads one record at `p`, which must hold WIRE_SIZE bytes.
    static tagRecordInfo fromWire(const u8* p);
};

class CDataStoreObjects : public CFacetBase {
public:
    // Content travels in pieces of at most this many bytes, both ways.
    static constexpr u16 PIECE = 200;
    // The layouts' records use this handle for "no object on the card".
    static constexpr u16 NO_HANDLE = 0xFFFF;

    // Whether the caller already knows of an object with this handle.
    using KnownHandles = std::function<bool(u16)>;
    // Told when a COMMIT as new or a DELETE failed and the listing that should have told what
    // it did failed too: the store may hold an object the caller does not know of, or lack
    // one it does, until it is listed again. After a COMMIT the caller hears what the object
    // it may have made looks like (its handle unknown: NO_HANDLE); after a DELETE, nothing.
    using LostTrack = std::function<void(const tagRecordInfo* mayHaveMade)>;

    // Without `known`, every object counts as known: a COMMIT as new whose answer is lost
    // is then never recognised on the card.
    explicit CDataStoreObjects(IApplet* applet, KnownHandles known = nullptr, LostTrack lostTrack = nullptr)
        : CFacetBase(applet), m_known(std::move(known)), m_lostTrack(std::move(lostTrack)) {}

    // Every object of the store, page by page. The card is expected to list handles in
    // ascending order; a card that lists a handle again or stops advancing ends the listing,
    // and a record naming handle 0xFFFF ends it too (that handle means "no object" here).
    std::vector<tagRecordInfo> enumerate();

    // OPEN WRITE BUFFER and COMMIT OBJECT as new: an object of `size` bytes whose content is
    // whatever the card puts into a fresh buffer. Gives the card's handle for it.
    u16 storeNew(u16 size, bool isPrivate, u16 label);
    // Whether the card still holds an object with this handle (one ENUMERATE OBJECTS).
    bool holds(u16 handle);

    struct Target {
        u16 handle;
        u16 label;
        bool isPrivate;
    };
    using PieceWriter = std::function<void(const bytes& piece, u16 offset)>;
    // What the caller does when the object has to be stored anew, in the order it happens.
    struct Recreation {
        // Before the old object is deleted; its failure leaves the object as it was.
        std::function<void()> beforeDelete;
        // As soon as the old object has left the card (as with `remove`).
        std::function<void()> onDeleted;
    };
    // Replaces the whole content of an existing object with `image` (exactly its size),
    // each piece written through `writePiece`. A card that has no room for the buffer while
    // the object still exists (6F00 on the first OPEN WRITE BUFFER) gets the object deleted
    // and stored anew with the same label, `recreation` taking its steps around the delete.
    // Gives the object's handle afterwards, a new one after a re-creation.
    u16 rewrite(const Target& object, const bytes& image, const PieceWriter& writePiece,
                const Recreation& recreation = {});

    // READ OBJECT: the answer data, status word removed, of whatever length the card gave.
    // A missing object is how the card hides a private one: that reads as access refused.
    bytes read(u16 handle, u16 offset, u16 length, bool isPrivate);
    // WRITE BUFFER: one piece (at most PIECE bytes) at `offset` of the open buffer.
    void writeBuffer(u16 offset, const bytes& piece, bool isPrivate);

    void openWriteBuffer(u16 size);
    // COMMIT OBJECT as new of the open buffer of `size` bytes. A card may carry the commit out
    // and lose its answer, or answer without the handle: the store is then listed, and a
    // single object that the caller does not know, with this label, size and privacy, is the
    // one just made. Otherwise the commit's own failure is raised; when the listing failed or
    // found more than one such object, the caller has lost track of the store.
    u16 commitNew(bool isPrivate, u16 label, u16 size);
    void commitExisting(u16 handle);
    // DELETE OBJECT.
    void remove(u16 handle);
    // DELETE OBJECT, with `onGone` run once the object has left the card. A card may carry
    // the delete out and lose its answer: after a failed delete the store is asked whether the
    // object is still there, and if not `onGone` runs (its own failures then dropped) before
    // the delete's failure goes on. When that question fails too, the caller has lost track.
    void remove(u16 handle, const std::function<void()>& onGone);

private:
    // 80 20 p1 00, Lc, data, Le 00; the answer comes back with its status word.
    bytes exchange(u8 p1, const bytes& data);
    bytes openWriteBufferAnswer(u16 size);
    // One page of ENUMERATE OBJECTS from `start`, its records in answer order.
    std::vector<tagRecordInfo> page(u16 start);
    // The handle of the one object a lost COMMIT as new may have made; NO_HANDLE when there
    // is none, or more than one that would fit.
    u16 madeUnanswered(bool isPrivate, u16 label, u16 size);
    void lostTrack(const tagRecordInfo* mayHaveMade) {
        if (m_lostTrack) m_lostTrack(mayHaveMade);
    }

    KnownHandles m_known;
    LostTrack m_lostTrack;
};

}  // namespace libapdu

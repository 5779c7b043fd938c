// The DataStore applet, reached by a SELECT of its AID: a flat store of objects (handle,
// label, private flag, content) filled through a write buffer, three PINs with tries and
// blocking, and the status record that reports them.
//
// Commands (CLA 80):
// - 20 60 ENUMERATE OBJECTS from a start handle: records of 7 bytes (handle, label,
//   private, size; big-endian) in ascending handle order, at most pageSize() per answer.
// - 20 10 OPEN WRITE BUFFER of a size: 6F00 when the free memory cannot hold it.
// - 20 40 WRITE BUFFER: offset, length, bytes into the open buffer.
// - 20 50 COMMIT OBJECT: 01 private label (as new, answers the new handle; 6702 when no
//   handle is left) or 00 handle (into an existing object, which takes the buffer's size).
// - 20 20 DELETE OBJECT, 20 30 READ OBJECT handle offset length.
// - 30 30 the status record; 10 10 VERIFY, 10 20 CHANGE, 10 30 LOGOUT.
// Own status words: 6701 no such object, 6702 no handle left, 6703 wrong PIN, 6704 PIN
// blocked, 6709 refused (no verified user PIN), 670A argument out of range, 670B unknown PIN.
//
// A private object is read, committed into or deleted only while the user PIN is verified;
// without it, READ OBJECT answers as if the object did not exist and the others are
// refused. A SELECT of the applet keeps the PINs' state, as the card does while powered.
#pragma once

#include <cstddef>
#include <map>

#include "cards/simulated_applet.h"

namespace simcards {

class DataStoreApplet : public SimulatedApplet {
public:
    // How COMMIT OBJECT as new chooses a handle.
    enum class HandlePolicy {
        Sequential,  // 1, 2, 3, ... never given twice
        ReuseFreed,  // the lowest handle from 1 up that no object has
        AboveFF,     // 0x100, 0x101, ... never given twice
        From512,     // 0x200, 0x201, ... never given twice
    };

    struct Object {
        libapdu::u16 label = 0;
        libapdu::u8 priv = 0;
        libapdu::bytes content;
    };

    struct Pin {
        libapdu::bytes value;
        libapdu::u8 triesUsed = 0;
        libapdu::u8 triesMax = 3;
        libapdu::u8 minLength = 4;
        libapdu::u8 maxLength = 16;
        bool verified = false;
    };

    // User PIN "1234", administrator "87654321", global "00000000"; 3 tries each; 64 KiB.
    DataStoreApplet();

    void setHandlePolicy(HandlePolicy policy);
    // Memory for the objects' contents; the write buffer needs room besides them.
    void setCapacity(libapdu::u32 bytes) { m_capacity = bytes; }
    libapdu::u32 capacity() const { return m_capacity; }
    libapdu::u32 freeMemory() const;
    void setPageSize(std::size_t records) { m_pageSize = records; }
    // 30 or 34 data bytes as real cards answer; any other length for tests of refusals.
    void setStatusLength(std::size_t length) { m_statusLength = length; }
    void setVersion(const libapdu::bytes& threeBytes) { m_version = threeBytes; }
    void setSerial(const libapdu::bytes& eightBytes) { m_serial = eightBytes; }
    const libapdu::bytes& serial() const { return m_serial; }

    // PIN 1 user, 2 administrator, 3 global.
    Pin& pin(int number);

    const std::map<libapdu::u16, Object>& objects() const { return m_objects; }
    // Puts an object straight into the store, as an earlier session left it.
    void putObject(libapdu::u16 handle, libapdu::u16 label, libapdu::u8 priv, libapdu::bytes content);
    // The status record as 80 30 30 00 00 answers it.
    libapdu::bytes statusRecord() const;

private:
    Response objectCommand(const Command& c);
    Response pinCommand(const Command& c);
    Response enumerate(const Command& c);
    Response openWriteBuffer(const Command& c);
    Response writeBuffer(const Command& c);
    Response commit(const Command& c);
    Response remove(const Command& c);
    Response read(const Command& c);
    Response verify(const Command& c);
    Response change(const Command& c);

    bool userVerified() const { return m_pins[0].verified; }
    // 0 when no handle is left.
    libapdu::u16 nextHandle();
    libapdu::u32 used() const;

    std::map<libapdu::u16, Object> m_objects;
    bool m_bufferOpen = false;
    libapdu::bytes m_buffer;
    HandlePolicy m_policy = HandlePolicy::Sequential;
    libapdu::u32 m_counter = 1;
    libapdu::u32 m_capacity = 0x10000;
    std::size_t m_pageSize = 36;
    std::size_t m_statusLength = 30;
    libapdu::bytes m_version;
    libapdu::bytes m_serial;
    Pin m_pins[3];
};

}  // namespace simcards

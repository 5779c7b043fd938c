/*
 * Simulates the DataStore applet's state and answers. Commands reach objectCommand or pinCommand,
 * which dispatch on P1 to one handler each, while the status record is served directly. Objects
 * live in a map ordered by handle, which gives enumeration its ascending order and its start at
 * the first handle not below the one asked for. Writes go through one buffer: OPEN sets its size,
 * WRITE BUFFER fills it, and a successful COMMIT copies it into an object and closes it, so each
 * commit needs a new OPEN. Free memory counts only committed contents.
 */
#include "cards/applet_datastore.h"

#include <algorithm>
#include <stdexcept>

namespace simcards {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u32;
using libapdu::u8;

namespace {

constexpr u16 NO_OBJECT = 0x6701;
constexpr u16 NO_HANDLE_LEFT = 0x6702;
constexpr u16 WRONG_PIN = 0x6703;
constexpr u16 PIN_BLOCKED = 0x6704;
constexpr u16 REFUSED = 0x6709;
constexpr u16 OUT_OF_RANGE = 0x670A;
constexpr u16 UNKNOWN_PIN = 0x670B;
constexpr u16 NO_ROOM = 0x6F00;
constexpr u16 WRONG_LENGTH = 0x6700;
constexpr u16 WRONG_P1P2 = 0x6A86;

constexpr std::size_t RECORD_SIZE = 7;

// Big-endian: bytes 01 02 give 0x0102.
u16 word(const bytes& b, std::size_t at) { return static_cast<u16>(b[at] << 8 | b[at + 1]); }

void putWord(bytes& out, u16 w) {
    out.push_back(static_cast<u8>(w >> 8));
    out.push_back(static_cast<u8>(w & 0xFF));
}

}  // namespace

DataStoreApplet::DataStoreApplet()
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x03, 0x01}),
      m_version{0x02, 0x01, 0x05},
      m_serial{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE} {
    m_pins[0].value = {'1', '2', '3', '4'};
    m_pins[1].value = bytes(8, '0');
    for (int i = 0; i < 8; ++i) m_pins[1].value[i] = static_cast<u8>('8' - i);
    m_pins[2].value = bytes(8, '0');
    on(0x80, 0x20, [this](const Command& c) { return objectCommand(c); });
    on(0x80, 0x30, [this](const Command& c) {
        if (c.p1 != 0x30 || c.p2 != 0x00) return status(WRONG_P1P2);
        return ok(statusRecord());
    });
    on(0x80, 0x10, [this](const Command& c) { return pinCommand(c); });
}

// Resets the counter, so after a policy change handles may be given again, except those an object
// still holds, which nextHandle skips.
void DataStoreApplet::setHandlePolicy(HandlePolicy policy) {
    m_policy = policy;
    switch (policy) {
        case HandlePolicy::AboveFF:
            m_counter = 0x100;
            break;
        case HandlePolicy::From512:
            m_counter = 0x200;
            break;
        default:
            m_counter = 1;
    }
}

// Numbers are 1-based over m_pins, so pin(1) is m_pins[0], the PIN that userVerified() reads.
DataStoreApplet::Pin& DataStoreApplet::pin(int number) {
    if (number < 1 || number > 3) throw std::invalid_argument("DataStore PINs are 1 to 3");
    return m_pins[number - 1];
}

// Replaces any object already at that handle and leaves the counter alone; nextHandle later steps
// over the handle.
void DataStoreApplet::putObject(u16 handle, u16 label, u8 priv, bytes content) {
    m_objects[handle] = Object{label, priv, std::move(content)};
}

u32 DataStoreApplet::used() const {
    u32 total = 0;
    for (const auto& entry : m_objects) total += static_cast<u32>(entry.second.content.size());
    return total;
}

u32 DataStoreApplet::freeMemory() const {
    const u32 u = used();
    // Clamped because unsigned subtraction would wrap: capacity 100 with 150 bytes stored gives 0.
    return u >= m_capacity ? 0 : m_capacity - u;
}

// Version at 0, free memory big-endian at 5-6 capped at 0xFFFF, then per PIN the verified flag,
// tries used, tries allowed, minimum and maximum length from 7 to 21, the serial at 22, and the
// full 32-bit free memory at 30-33 only when the record reaches 34 bytes. Free memory of 70000
// gives FF FF at 5-6 and 00 01 11 70 at 30-33.
bytes DataStoreApplet::statusRecord() const {
    bytes r(std::max<std::size_t>(m_statusLength, 30), 0x00);
    std::copy(m_version.begin(), m_version.end(), r.begin());
    const u32 free = freeMemory();
    const u16 shortFree = static_cast<u16>(std::min<u32>(free, 0xFFFF));
    r[5] = static_cast<u8>(shortFree >> 8);
    r[6] = static_cast<u8>(shortFree & 0xFF);
    for (int i = 0; i < 3; ++i) {
        const Pin& p = m_pins[i];
        r[7 + i] = p.verified ? 0x01 : 0x00;
        r[10 + i] = p.triesUsed;
        r[13 + i] = p.triesMax;
        r[16 + i] = p.minLength;
        r[19 + i] = p.maxLength;
    }
    std::copy(m_serial.begin(), m_serial.end(), r.begin() + 22);
    if (r.size() >= 34)
        for (int i = 0; i < 4; ++i) r[30 + i] = static_cast<u8>(free >> (24 - 8 * i));
    r.resize(m_statusLength);
    return r;
}

// ReuseFreed scans up from 1 for the lowest free handle; the other policies advance the counter
// past occupied handles and then past the one given, so a deleted handle is not given again.
// 0xFFFF is never given, and 0 tells the caller none is left. Example: objects at 1 and 2, counter
// 1, gives 3 and leaves the counter at 4.
u16 DataStoreApplet::nextHandle() {
    if (m_policy == HandlePolicy::ReuseFreed) {
        for (u32 h = 1; h < 0xFFFF; ++h)
            if (m_objects.count(static_cast<u16>(h)) == 0) return static_cast<u16>(h);
        return 0;
    }
    while (m_counter < 0xFFFF && m_objects.count(static_cast<u16>(m_counter)) != 0) ++m_counter;
    if (m_counter >= 0xFFFF) return 0;
    return static_cast<u16>(m_counter++);
}

Response DataStoreApplet::objectCommand(const Command& c) {
    if (c.p2 != 0x00) return status(WRONG_P1P2);
    switch (c.p1) {
        case 0x60:
            return enumerate(c);
        case 0x10:
            return openWriteBuffer(c);
        case 0x40:
            return writeBuffer(c);
        case 0x50:
            return commit(c);
        case 0x20:
            return remove(c);
        case 0x30:
            return read(c);
        default:
            return status(WRONG_P1P2);
    }
}

// The two data bytes are the start handle; each record is handle, label, private byte and content
// size, and when nothing lies at or above the start the answer is 9000 with no data.
Response DataStoreApplet::enumerate(const Command& c) {
    if (c.data.size() != 2) return status(WRONG_LENGTH);
    bytes out;
    std::size_t listed = 0;
    for (auto it = m_objects.lower_bound(word(c.data, 0)); it != m_objects.end() && listed < m_pageSize;
         ++it, ++listed) {
        putWord(out, it->first);
        putWord(out, it->second.label);
        out.push_back(it->second.priv);
        putWord(out, static_cast<u16>(it->second.content.size()));
    }
    return ok(out);
}

Response DataStoreApplet::openWriteBuffer(const Command& c) {
    if (c.data.size() != 2) return status(WRONG_LENGTH);
    const u16 size = word(c.data, 0);
    // Closed before the room check, so a refused OPEN also drops a buffer opened earlier.
    m_bufferOpen = false;
    if (size > freeMemory()) return status(NO_ROOM);
    m_buffer.assign(size, 0x00);
    m_bufferOpen = true;
    return ok();
}

Response DataStoreApplet::writeBuffer(const Command& c) {
    // The length field must match the data exactly: offset 0010 and length 0003 need 7 data bytes.
    if (c.data.size() < 4 || c.data.size() != 4u + word(c.data, 2)) return status(WRONG_LENGTH);
    if (!m_bufferOpen) return status(REFUSED);
    const std::size_t offset = word(c.data, 0);
    const std::size_t n = word(c.data, 2);
    // Both values are at most 0xFFFF, so the sum cannot overflow; a write reaching past the opened
    // size copies nothing.
    if (offset + n > m_buffer.size()) return status(OUT_OF_RANGE);
    std::copy(c.data.begin() + 4, c.data.end(), m_buffer.begin() + offset);
    return ok();
}

Response DataStoreApplet::commit(const Command& c) {
    if (!m_bufferOpen) return status(REFUSED);
    // New-object form: 01, private byte, label word. The PIN is checked before a handle is taken,
    // and on 6702 the buffer stays open.
    if (c.data.size() == 4 && c.data[0] == 0x01) {
        const u8 priv = c.data[1];
        if (priv != 0 && !userVerified()) return status(REFUSED);
        const u16 handle = nextHandle();
        if (handle == 0) return status(NO_HANDLE_LEFT);
        m_objects[handle] = Object{word(c.data, 2), priv, m_buffer};
        m_bufferOpen = false;
        bytes out;
        putWord(out, handle);
        return ok(out);
    }
    // Existing-object form: 00 and the handle; only the content is replaced, keeping label and
    // private flag.
    if (c.data.size() == 3 && c.data[0] == 0x00) {
        const auto it = m_objects.find(word(c.data, 1));
        if (it == m_objects.end()) return status(NO_OBJECT);
        if (it->second.priv != 0 && !userVerified()) return status(REFUSED);
        it->second.content = m_buffer;
        m_bufferOpen = false;
        return ok();
    }
    return status(WRONG_LENGTH);
}

Response DataStoreApplet::remove(const Command& c) {
    if (c.data.size() != 2) return status(WRONG_LENGTH);
    const auto it = m_objects.find(word(c.data, 0));
    if (it == m_objects.end()) return status(NO_OBJECT);
    if (it->second.priv != 0 && !userVerified()) return status(REFUSED);
    m_objects.erase(it);
    return ok();
}

Response DataStoreApplet::read(const Command& c) {
    // Handle, offset and length, each a big-endian word.
    if (c.data.size() != 6) return status(WRONG_LENGTH);
    const auto it = m_objects.find(word(c.data, 0));
    // A private object stays hidden from whoever has not presented the user PIN.
    if (it == m_objects.end() || (it->second.priv != 0 && !userVerified())) return status(NO_OBJECT);
    const std::size_t offset = word(c.data, 2);
    const std::size_t n = word(c.data, 4);
    const bytes& content = it->second.content;
    // Reading zero bytes at the very end is allowed and answers empty data.
    if (offset + n > content.size()) return status(OUT_OF_RANGE);
    return ok(bytes(content.begin() + offset, content.begin() + offset + n));
}

Response DataStoreApplet::pinCommand(const Command& c) {
    if (c.p2 != 0x00) return status(WRONG_P1P2);
    switch (c.p1) {
        case 0x10:
            return verify(c);
        case 0x20:
            return change(c);
        case 0x30:
            // Clears every PIN's verified flag and leaves tries untouched.
            for (Pin& p : m_pins) p.verified = false;
            return ok();
        default:
            return status(WRONG_P1P2);
    }
}

// Reference byte, PIN length, PIN: the PIN with its reference, or a status word.
namespace {
struct Presented {
    int index = -1;
    bytes value;
    u16 sw = 0x9000;
};

// Data 00 04 31 32 33 34 presents "1234" for reference 0, which is m_pins[0], the user PIN;
// references above 2 get 670B.
Presented presented(const Command& c) {
    Presented p;
    if (c.data.size() < 2 || c.data[1] != c.data.size() - 2) {
        p.sw = WRONG_LENGTH;
    } else if (c.data[0] > 2) {
        p.sw = UNKNOWN_PIN;
    } else {
        p.index = c.data[0];
        p.value.assign(c.data.begin() + 2, c.data.end());
    }
    return p;
}
}  // namespace

Response DataStoreApplet::verify(const Command& c) {
    const Presented p = presented(c);
    if (p.index < 0) return status(p.sw);
    Pin& pin = m_pins[p.index];
    // Checked before the comparison, so a blocked PIN stays blocked even when the right value is
    // presented.
    if (pin.triesUsed >= pin.triesMax) return status(PIN_BLOCKED);
    if (p.value != pin.value) {
        ++pin.triesUsed;
        pin.verified = false;
        return status(WRONG_PIN);
    }
    // A right value clears the count of wrong tries, while a wrong one also drops an earlier
    // verification.
    pin.triesUsed = 0;
    pin.verified = true;
    return ok();
}

Response DataStoreApplet::change(const Command& c) {
    const Presented p = presented(c);
    if (p.index < 0) return status(p.sw);
    Pin& pin = m_pins[p.index];
    // Only a PIN that is verified can be changed; the new value keeps it verified and clears its
    // tries.
    if (!pin.verified) return status(REFUSED);
    if (p.value.size() < pin.minLength || p.value.size() > pin.maxLength) return status(OUT_OF_RANGE);
    pin.value = p.value;
    pin.triesUsed = 0;
    return ok();
}

}  // namespace simcards

// The Karo card's own command set. Like Velt cards, Karo cards are known by their ATR and
// have no applet to select; the library's start-up sends them nothing.
//
// Every FID, size, offset and length travels low byte first, and so does the status word:
// success goes on the wire as 00 90. The card keeps an ISO-like tree below 3F00 (SELECT by a
// counted path answering an 8-byte record, 6407 when missing; CREATE of a 6-byte descriptor
// in the current directory, 6408 when the FID is taken; delete of the current object, 6406
// when refused; LIST; READ and WRITE with the range in the data), a configuration record
// (identifier, version, total and free memory, colour) and one user PIN with tries: VERIFY
// (6416 for a wrong PIN, 6983 once blocked), change (after a VERIFY) and logout. Creating,
// deleting, writing and reading a protected file need the user PIN (6982 otherwise). The
// tree is the one the Java-family and Velt cards keep; a read-protected file has the user
// PIN as its read access.
#pragma once

#include "cards/applet_java_files.h"
#include "cards/simulated_applet.h"

namespace simcards {

class KaroApplet : public SimulatedApplet {
public:
    // A new card: the master file alone, PIN "1234" with three tries, 16 KiB.
    KaroApplet();

    // The handlers answer in the usual order; the wire gets the status word reversed.
    Response process(const Command& command) override;

    // A status word as this card puts it on the wire, SW2 first (also for failAt).
    static libapdu::u16 wire(libapdu::u16 sw) {
        return static_cast<libapdu::u16>((sw >> 8) | (sw << 8));
    }

    static constexpr libapdu::u8 USER = 0x01;

    JavaFileTree& files() { return m_files; }
    // The card's current object; the master file on a new card and after its current object
    // was deleted from under it.
    JavaCardFile& current() const { return *m_current; }

    void setPin(libapdu::bytes pin) { m_pin = std::move(pin); }
    const libapdu::bytes& pin() const { return m_pin; }
    libapdu::u8 triesLeft() const { return m_triesLeft; }
    bool verified() const { return m_verified; }

    // Configuration record fields.
    void setIdentifier(libapdu::bytes id) { m_id = std::move(id); }
    void setVersion(libapdu::bytes version) { m_version = std::move(version); }
    void setColor(libapdu::u8 color) { m_color = color; }
    const libapdu::bytes& identifier() const { return m_id; }
    const libapdu::bytes& version() const { return m_version; }
    libapdu::u8 color() const { return m_color; }

private:
    Response selectPath(const Command& c);
    Response create(const Command& c);
    Response deleteCurrent(const Command& c);
    Response list(const Command& c);
    Response read(const Command& c);
    Response write(const Command& c);
    Response configuration(const Command& c);
    Response verify(const Command& c);
    Response changePin(const Command& c);
    Response logout(const Command& c);

    // The current object when it is a directory, else the directory holding it.
    JavaCardFile& currentDirectory() const;

    JavaFileTree m_files;
    JavaCardFile* m_current;
    libapdu::bytes m_pin;
    libapdu::u8 m_triesLeft;
    bool m_verified = false;
    libapdu::bytes m_id;
    libapdu::bytes m_version;
    libapdu::u8 m_color;
};

}  // namespace simcards

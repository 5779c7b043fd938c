// The applets of Java-family cards (Java and Minsa), which speak one command set with two
// tables of instruction bytes. The card keeps state as a real one does:
// - an ISO file tree: 3F00 / 6666 / 5000 is the application directory, holding the FIPS flag
//   file 000A (its second byte the flag), the salt file 000F (20 bytes) and the label file
//   0002 (written under the user PIN); SELECT answers
//   in TLV (01 kind, 03 size, 04 access bytes); CREATE, DELETE by FID of the current
//   directory, LIST in pages of 100 with a "more" flag, READ, WRITE and resize, each
//   guarded by the access bytes of the object;
// - GET DATA items (11 version; 07 holding 01 serial number, 04 manufacturing date,
//   05 colour; 14 free and 13 total memory), random bytes, the volatile marker;
// - PIN references with tries and blocking, each with the key the host must prove by a MAC
//   of the card's last 8-byte random answer; change, unblock (Java) and PIN state;
// - on a FIPS card a PIN reference r stands for key references r to r+4: a login at r opens
//   a secure-messaging session under the keys of r+1 to r+4, and keys are set only through
//   that session;
// - key objects in 3F00/6666/5000/0220: certificates and RSA keys that tests put there,
//   the key information, the public key (Java) and the raw RSA decipher of a key object.
// Leaving the applet (a SELECT by AID) ends every login and session.
#pragma once

#include <map>
#include <string>

#include "cards/applet_java_files.h"
#include "cards/simulated_applet.h"
#include "cards/sm_java_card.h"

namespace simcards {

// Class and instruction bytes of one applet; LIST, READ, WRITE, resize, the marker, random
// bytes and the PIN commands are of class 80.
struct JavaCardCommands {
    libapdu::u8 selectCla;
    libapdu::u8 selectIns;
    libapdu::u8 createCla;
    libapdu::u8 createIns;
    libapdu::u8 deleteCla;
    libapdu::u8 deleteIns;
    libapdu::u8 listIns;
    libapdu::u8 readIns;
    libapdu::u8 writeIns;
    // 0: the applet cannot resize.
    libapdu::u8 resizeIns;
    libapdu::u8 markerIns;
    libapdu::u8 getDataCla;
    libapdu::u8 getDataIns;
    libapdu::u8 randomIns;
    libapdu::u8 statusIns;
    libapdu::u8 loginIns;
    libapdu::u8 changeIns;
    // 0: the applet cannot unblock.
    libapdu::u8 unblockIns;
    // The administrator PIN lives in 3F00/6666 under an MD5-based key of the PIN alone;
    // otherwise beside the user PIN, keyed like it.
    bool adminInManagerDirectory;
    // Key objects: the public key read (0: the applet has none) and the raw RSA decipher.
    // The key information is asked with the PIN-state instruction.
    libapdu::u8 publicKeyIns;
    libapdu::u8 decipherIns;
};

struct JavaCardPin {
    // Directory (from 3F00, not included) whose selection reaches the reference.
    libapdu::path home;
    libapdu::bytes key;
    // Key references of a FIPS card beyond the PIN's own have no tries.
    libapdu::u8 triesLeft = 0;
    libapdu::u8 triesMax = 0;
    bool verified = false;
};

class JavaFamilyApplet : public SimulatedApplet {
public:
    static const libapdu::u8 USER = 0x11;
    static const libapdu::u8 USER2 = 0x1A;
    static const libapdu::u8 ADMIN = 0x21;
    static const libapdu::u8 TRIES = 5;

    JavaFamilyApplet(libapdu::bytes aid, const JavaCardCommands& commands, bool fips);
    ~JavaFamilyApplet() override;

    Response select(const Command& command) override;
    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    JavaSecureChannel& secureMessaging() { return m_sm; }

    // What tests read and set. PINs are text as the host converts it (UTF-8).
    bool fips() const { return m_fips; }
    JavaFileTree& files() { return m_files; }
    libapdu::bytes salt();
    // Gives the user PIN this value and its tries back, with keys from the current salt.
    void setUserPin(const std::string& pin);
    const JavaCardPin* pin(libapdu::u8 ref) const;
    // The markers received so far; the last one.
    std::size_t markers() const { return m_markers; }
    const libapdu::bytes& lastMarker() const { return m_lastMarker; }
    // Replaces the value of a GET DATA item (memory items included).
    void setItem(libapdu::u8 item, libapdu::bytes data) { m_items[item] = std::move(data); }
    // A faulty card that goes round: a LIST from any later start answers the directory's
    // first page again, "more" flag included.
    void setListGoingRound(bool on) { m_listGoingRound = on; }

    // The object directory 3F00/6666/5000/0220, made on first use. A certificate object
    // (FID 1xxx) holds the DER certificate in 0002 and `attributes` in 0001; a key object
    // (FID 3xxx) holds the RSA key of `privateKeyDer` at reference 31 and `attributes` in
    // 0001. Both are read by anyone; the key serves the user PIN (and, on a FIPS card, only
    // under secure messaging).
    void addCertificateObject(libapdu::u16 fid, const libapdu::bytes& certificate,
                              const libapdu::bytes& attributes);
    void addKeyObject(libapdu::u16 fid, const libapdu::bytes& privateKeyDer,
                      const libapdu::bytes& attributes);
    static const libapdu::path OBJECT_DIRECTORY;

    static constexpr const char* DEFAULT_USER_PIN = "1234";
    static constexpr const char* DEFAULT_ADMIN_PIN = "87654321";

private:
    // Files.
    Response selectFile(const Command& c);
    Response create(const Command& c);
    Response remove(const Command& c);
    Response list(const Command& c);
    Response read(const Command& c);
    Response write(const Command& c);
    Response resize(const Command& c);
    Response marker(const Command& c);
    Response getData(const Command& c);
    // PINs and keys.
    Response random(const Command& c);
    Response pinState(const Command& c);
    Response login(const Command& c);
    Response change(const Command& c);
    Response unblock(const Command& c);
    // Key objects.
    Response keyInfo(const Command& c);
    Response publicKey(const Command& c);
    Response decipher(const Command& c);
    JavaCardFile& objectDirectory();
    // The key of the current key object, or null.
    const CardRsaKey* currentKey() const;

    void personalise();
    void definePinKeys(libapdu::u8 ref, const libapdu::path& home, const libapdu::bytes& pin,
                       bool adminKey);
    JavaCardFile* currentDirectory();
    libapdu::path pathOf(const JavaCardFile* object) const;
    bool granted(libapdu::u8 access) const;
    // The PIN reference as the current directory reaches it, or null.
    JavaCardPin* reachable(libapdu::u8 ref);
    // The value of a command's data wrapped in tag 10 with the expected length; false when
    // it is shaped otherwise.
    static bool unwrap(const Command& c, std::size_t length, libapdu::bytes& value);
    void endSecurity();

    const JavaCardCommands& m_commands;
    const bool m_fips;
    JavaFileTree m_files;
    JavaCardFile* m_current;
    std::map<libapdu::u8, JavaCardPin> m_pins;
    std::map<libapdu::u8, libapdu::bytes> m_items;
    // The last 8-byte random answer: the challenge of the next login.
    libapdu::bytes m_challenge;
    // Whether the command being run came under secure messaging.
    bool m_protected = false;
    // The PIN whose login opened the secure-messaging session of a FIPS card; 0 for none.
    libapdu::u8 m_sessionPin = 0;
    std::size_t m_markers = 0;
    libapdu::bytes m_lastMarker;
    bool m_listGoingRound = false;
    JavaSecureChannel m_sm;
};

}  // namespace simcards

// The Velt card's own command set. Velt cards have no applet to select: the library knows
// them by their ATR and talks to them straight away. The card keeps state as a real one does:
// - an ISO file tree below 3F00: the application directory 6666 with the volatile marker
//   file 0001, the directory 1000 (8-bit and UTF-8 name files 0002 and 0005, the attempts
//   file 0004 whose first 20 bytes are the salt, the card-info file 0006) and the FIPS
//   directory 5000 (card-info file 000A, attempts file 000F, and on a FIPS card the FIPS name
//   file 0002). SELECT by path answers a file control parameter template; CREATE (6A80 for a
//   name already taken), DELETE of a child of the current directory (6981 for a directory
//   that still holds objects), LIST 80 16 by entry index, READ and UPDATE BINARY, each
//   guarded by the access bytes of the object;
// - GET DATA 01 81 (serial number block), 82 (version), 83 (start-up state), 84 (the PIN
//   references verified), 89 (total memory in KiB) and 8A (free bytes), GET CHALLENGE;
// - PIN references local to their directory, each with the key that EXTERNAL AUTHENTICATE
//   proves by enciphering the card's last 8-byte challenge, tries and blocking; PIN changes
//   (00 24 on the first generation, 90 24 on Velt4 cards) and the unblock by PUT DATA;
// - on a FIPS card a login at reference r opens a secure-messaging session under the keys of
//   r (MAC) and r + 1 (cipher), and PIN keys are set only through that session.
// Selecting the master file leaves the application: every PIN verification and the session
// end there.
//
// Keys (applet_velt_keys.cpp): RSA key pairs under references of the key directory
// 6666/1001, and the key of a key object's directory on a FIPS card. MANAGE SECURITY
// ENVIRONMENT 00 22 03 FE clears the environment, 00 22 01 B8 { 83 01 R } chooses key R with
// the key directory current, 00 22 03 33 the key of the current directory. PERFORM SECURITY
// OPERATION 00 2A 80 86 deciphers the block behind the padding indicator 00 with raw RSA;
// it needs the user PIN verified, and on a FIPS card secure messaging.
#pragma once

#include <map>
#include <string>

#include "cards/simulated_applet.h"
#include "cards/sm_velt_card.h"
// The card keeps the same ISO file tree as the Java-family cards.
#include "cards/applet_java_files.h"

namespace simcards {

struct VeltCardPin {
    // The directory (from 3F00, not included) in and below which the reference is known.
    libapdu::path home;
    libapdu::bytes key;
    libapdu::u8 triesLeft = 0;
    libapdu::u8 triesMax = 0;
    bool verified = false;
};

class VeltApplet : public SimulatedApplet {
public:
    static constexpr libapdu::u8 USER = 0x01;
    static constexpr libapdu::u8 ADMIN = 0x05;
    static constexpr libapdu::u8 FIPS_USER = 0x11;
    static constexpr libapdu::u8 FIPS_ENC = 0x12;
    static constexpr libapdu::u8 FIPS_SIG = 0x13;
    static constexpr libapdu::u8 FIPS_USER2 = 0x1A;
    static constexpr libapdu::u8 FIPS_ENC2 = 0x1B;
    static constexpr libapdu::u8 FIPS_SIG2 = 0x1C;
    static constexpr libapdu::u8 TRIES = 3;
    static constexpr libapdu::u8 ADMIN_TRIES = 5;
    static constexpr const char* DEFAULT_USER_PIN = "1234";
    static constexpr const char* DEFAULT_ADMIN_PIN = "87654321";

    // A first-generation card outside FIPS mode whose secure messaging keeps the fixed test
    // keys (veltTestSessionKeys), for tests of the channel alone.
    VeltApplet();
    // `velt4`: the newer card (Velt42, Velt42b), with its own templates and PIN change.
    VeltApplet(bool velt4, bool fips);
    ~VeltApplet() override;

    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    VeltSecureChannel& secureMessaging() { return m_sm; }

    // The data of the answer to GET DATA 00 CA 01 83 00. The library sends 80 10 00 00
    // after it when the first byte is 10, so the default starts with 10.
    void setObject0183(libapdu::bytes data) { m_object0183 = std::move(data); }

    // What tests read and set. PINs are text as the host converts it (UTF-8).
    bool velt4() const { return m_velt4; }
    bool fips() const { return m_fips; }
    JavaFileTree& files() { return m_files; }
    // Adds or removes the FIPS name file, the mark of a FIPS token; the PINs stay as they are.
    void setFipsNameFile(bool present);
    const VeltCardPin* pin(libapdu::u8 ref) const;
    // Gives the user PIN this value and its tries back, keyed as the card's mode keys it.
    void setUserPin(const std::string& pin);
    // The first 20 bytes of the attempts file of the card's mode.
    libapdu::bytes salt();
    // A wrong PIN is answered 63Cx (x tries left) by default, or 6300 alone.
    void answerWrongPinPlainly(bool plain) { m_plainWrongPin = plain; }
    // A faulty card that goes round: a LIST from any later entry answers the first page of
    // the directory again.
    void setListGoingRound(bool on) { m_listGoingRound = on; }
    // UPDATE BINARY commands into the volatile marker file so far.
    std::size_t markers() const { return m_markers; }
    // The reference whose login opened the secure-messaging session; 0 for none.
    libapdu::u8 sessionPin() const { return m_sessionPin; }

    // Files of the preset tree, from 3F00 (not included).
    static const libapdu::path VOLATILE_FILE;
    static const libapdu::path ATTEMPTS_FILE;
    static const libapdu::path FIPS_ATTEMPTS_FILE;
    static const libapdu::path FIPS_NAME_FILE;
    static constexpr libapdu::u8 COLOUR = 0x03;
    static constexpr libapdu::u8 FIPS_COLOUR = 0x05;

    // Key material for tests. A file at a path from 3F00 (not included) with every missing
    // directory on the way, which anyone reads; content replaced when it exists.
    JavaCardFile& putFile(const libapdu::path& fromRoot, libapdu::bytes content);
    // The DER private key under a reference of the key directory 6666/1001.
    void putKey(libapdu::u8 reference, const libapdu::bytes& privateKeyDer);
    // The DER private key of a directory, made when missing (a FIPS key object).
    void putDirectoryKey(const libapdu::path& fromRoot, const libapdu::bytes& privateKeyDer);
    static const libapdu::path KEY_DIRECTORY;

private:
    // Files and card data.
    Response selectFile(const Command& c);
    Response create(const Command& c);
    Response remove(const Command& c);
    Response list(const Command& c);
    Response read(const Command& c);
    Response update(const Command& c);
    Response getData(const Command& c);
    // PINs and keys.
    Response challenge(const Command& c);
    Response authenticate(const Command& c);
    Response changeReference(const Command& c);
    Response changeVelt4(const Command& c);
    Response unblock(const Command& c);
    // Keys.
    Response manageEnvironment(const Command& c);
    Response decipher(const Command& c);
    JavaCardFile& makeDirectories(const libapdu::path& fromRoot);

    void personalise();
    libapdu::bytes fcp(const JavaCardFile& object) const;
    bool granted(libapdu::u8 access) const;
    // The PIN reference as the current directory reaches it, or null.
    VeltCardPin* reachable(libapdu::u8 ref);
    void definePin(libapdu::u8 ref, const libapdu::path& home, libapdu::bytes key,
                   libapdu::u8 tries);
    void openSession(libapdu::u8 ref);
    void endSession();
    void endSecurity();

    const bool m_velt4;
    const bool m_fips;
    JavaFileTree m_files;
    JavaCardFile* m_currentDir;
    JavaCardFile* m_currentFile = nullptr;
    std::map<libapdu::u8, VeltCardPin> m_pins;
    libapdu::bytes m_object0183;
    // The last 8-byte random answer: the challenge of the next authentication.
    libapdu::bytes m_challenge;
    // Whether the command being run came under secure messaging.
    bool m_protected = false;
    libapdu::u8 m_sessionPin = 0;
    bool m_plainWrongPin = false;
    bool m_listGoingRound = false;
    std::size_t m_markers = 0;
    std::map<libapdu::u8, std::shared_ptr<const CardRsaKey>> m_keys;
    // The key the security environment names for deciphering.
    std::shared_ptr<const CardRsaKey> m_decipherKey;
    VeltSecureChannel m_sm;
};

}  // namespace simcards

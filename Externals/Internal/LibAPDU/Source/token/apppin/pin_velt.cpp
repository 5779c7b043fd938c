/*
 * Implements the Velt PIN facet on top of the card's file system and the packing facet. select
 * records the PIN's path, directory and reference, asks the card which references stand verified,
 * and reads the host's tries pair from the attempts file. login, change and unblock derive keys
 * through keyGen, which also fills the slots the secure messaging uses, then select the PIN's
 * directory and send their command. The pair's offset depends on FIPS mode and on whether the PIN
 * is the user or the administrator one.
 */
#include "apppin/pin_velt.h"

#include "answer_data.h"
#include "apppack/pack_secrets.h"
#include "apppin/pin_salted_keys.h"
#include "crypto_sm.h"

namespace libapdu {

namespace {

const u16 PIN_USER = 0x0001;
const u16 PIN_ADMIN = 0x0005;
const u16 FIPS_PIN_USER = 0x0011;
const u16 FIPS_PIN_ENC = 0x0012;
const u16 FIPS_PIN_SIG = 0x0013;
const u16 FIPS_PIN_USER2 = 0x001A;
const u16 FIPS_PIN_ENC2 = 0x001B;
const u16 FIPS_PIN_SIG2 = 0x001C;

// The salt is read from offset 0 of these files; the tries pairs are read at the offsets below.
const path ATTEMPTS_PATH = {0x3F00, 0x6666, 0x1000, 0x0004};
const path FIPS_ATTEMPTS_PATH = {0x3F00, 0x6666, 0x5000, 0x000F};
const path MASTER_FILE = {0x3F00};
const path APPLICATION_DIR = {};
const u8 OFFSET_USER = 0x00;
const u8 FIPS_OFFSET_USER = 0x29;
const u8 OFFSET_ADMIN = 0x02;

const std::size_t SALT_LENGTH = 20;
const std::size_t CHALLENGE_LENGTH = 8;
const std::size_t COUNTERS_LENGTH = 2;

// Slot 0 holds the PIN's MD5-based key, 1 and 3 the keys derived with the salt.
const std::size_t MD5_SLOT = 0;
const std::size_t SALT_SLOT_1 = 1;
const std::size_t SALT_SLOT_3 = 3;

const u8 REFERENCE_LOCAL = 0x80;
const u8 ADMIN_CHANGE_P2 = 0x85;
const u16 SW_SUCCESS = 0x9000;
const u16 SW_WRONG_PIN = 0x6300;
const u16 SW_CHANGE_REFUSED = 0x6982;

const u16 PIN_MIN_LENGTH = 4;
const u16 PIN_MAX_LENGTH = 16;
// The values m_info.verifyState takes.
const u16 VERIFIED = 0xFF;
const u16 NOT_VERIFIED = 0x00;
const u8 UTF8 = 3;

// The user PIN object of the unblock: reference 01, its tries and usage, then the key.
const bytes UNBLOCK_HEAD = {0x83, 0x02, 0x00, 0x01, 0x85, 0x08, 0x02, 0x0F, 0x82,
                            0x0F, 0xFF, 0xFF, 0x00, 0x00, 0x86, 0x02, 0x00, 0x01};
const u8 TAG_UNBLOCK_KEY = 0x8F;

}  // namespace

CPinVelt::CPinVelt(IApplet* applet) : CPinCommon(applet) {}

CPinVelt::~CPinVelt() {}

// Outside FIPS mode only the user and administrator paths are filled; in FIPS mode the six FIPS
// references are filled and m_pathAdmin stays as it was.
void CPinVelt::NamesInitProc() {
    if (!isFips()) {
        m_pathUser.push_back(PIN_USER);
        m_pathAdmin.push_back(PIN_ADMIN);
        return;
    }
    m_pathUser.push_back(FIPS_PIN_USER);
    m_pathEnc.push_back(FIPS_PIN_ENC);
    m_pathSig.push_back(FIPS_PIN_SIG);
    m_pathUser2.push_back(FIPS_PIN_USER2);
    m_pathEnc2.push_back(FIPS_PIN_ENC2);
    m_pathSig2.push_back(FIPS_PIN_SIG2);
}

// The five FIPS-only paths are cleared alongside what the base clears, so the next NamesInit fills
// every path afresh.
void CPinVelt::clearNames() {
    CPinCommon::clearNames();
    m_pathEnc.clear();
    m_pathSig.clear();
    m_pathUser2.clear();
    m_pathEnc2.clear();
    m_pathSig2.clear();
}

void CPinVelt::forgetCard() { m_info = CPinInfo(); }

// Each getter runs NamesInit first, so the paths exist on first use.
const path& CPinVelt::pathEnc() {
    NamesInit();
    return m_pathEnc;
}

const path& CPinVelt::pathSig() {
    NamesInit();
    return m_pathSig;
}

const path& CPinVelt::pathUser2() {
    NamesInit();
    return m_pathUser2;
}

const path& CPinVelt::pathEnc2() {
    NamesInit();
    return m_pathEnc2;
}

const path& CPinVelt::pathSig2() {
    NamesInit();
    return m_pathSig2;
}

u8 CPinVelt::encoding() { return UTF8; }

u8 CPinVelt::offset_userpin() { return isFips() ? FIPS_OFFSET_USER : OFFSET_USER; }

u8 CPinVelt::offset_adminpin() { return OFFSET_ADMIN; }

void CPinVelt::requireSelection() const {
    if (m_path.empty()) Raise(0x6B00);
}

void CPinVelt::selectPinDirectory() { applet()->facetsFs()->select(m_dir); }

// The first byte is the tries left, the second the maximum: {3, 10} means 3 of 10 tries remain.
bytes CPinVelt::readCounters(u8 offset) {
    IAppFS* fs = applet()->facetsFs();
    fs->select(isFips() ? FIPS_ATTEMPTS_PATH : ATTEMPTS_PATH);
    bytes pair(COUNTERS_LENGTH, 0);
    fs->read(pair, offset);
    return pair;
}

// Writes into whatever file is selected, so it must follow readCounters, which left the attempts
// file selected.
void CPinVelt::writeCounters(u8 offset, const bytes& pair) {
    applet()->facetsFs()->write(pair, offset);
}

void CPinVelt::select(const path& pinPath) {
    if (pinPath.empty()) Raise(0x6B00);
    const path chosen = pinPath;
    // m_path and the reset m_info are set before the card is asked, so a select that throws still
    // leaves this PIN chosen, with blank info.
    m_path = chosen;
    // The last element is the reference and the rest the directory: {3F00, 0001} gives directory
    // {3F00} and reference 0001.
    m_dir.assign(chosen.begin(), chosen.end() - 1);
    m_ref = chosen.back();
    m_info = CPinInfo();

    bytes command;
    command << 0x00 << 0xCA << 0x01 << 0x84 << 0x00;
    bytes answer(258, 0);
    send(command, answer);
    checkSW(answer);
    // The card names the references that stand verified.
    const bytes verified = answerData(answer);
    m_info.verifyState = NOT_VERIFIED;
    // Each answer byte is one verified reference, so the user PIN 0001 counts as verified when the
    // list holds 01.
    for (u8 ref : verified)
        if (ref == m_ref) m_info.verifyState = VERIFIED;
    m_info.minLength = PIN_MIN_LENGTH;
    m_info.maxLength = PIN_MAX_LENGTH;

    // Only the user and administrator PINs have a tries pair; other PINs keep their tries unknown.
    if (!isUser(m_path) && !isAdmin(m_path)) return;
    // Tries the host cannot read stay unknown; the PIN is selected all the same.
    try {
        const bytes pair = readCounters(countersOffset(m_path));
        m_info.triesLeft = pair[0];
        m_info.triesMax = pair[1];
    } catch (...) {
    }
}

bytes CPinVelt::saltGet() {
    IAppFS* fs = applet()->facetsFs();
    fs->select(isFips() ? FIPS_ATTEMPTS_PATH : ATTEMPTS_PATH);
    bytes salt(SALT_LENGTH, 0);
    fs->read(salt, 0);
    return salt;
}

void CPinVelt::keyGen(const bytes& pin) {
    IAppPack* pack = applet()->pack();
    // The table is emptied first, so when the salt cannot be read slots 1 and 3 hold no key from
    // an earlier PIN.
    pack->keyClear();
    pack->keySet(MD5_SLOT, pinMd5Key(pin));
    try {
        const bytes salt = saltGet();
        setSaltedKeys(*pack, crypto_halvik_velt_sha1, pin, salt, {SALT_SLOT_1, SALT_SLOT_3});
    } catch (const IException&) {
        // Without a salt only the MD5-based key is known; a FIPS login then finds slot 1
        // empty.
    }
}

bytes CPinVelt::challengeGet() {
    bytes command;
    command << 0x00 << 0x84 << 0x00 << 0x00 << static_cast<u8>(CHALLENGE_LENGTH);
    return exactAnswer(command, CHALLENGE_LENGTH, 0x6281);
}

void CPinVelt::login(const bytes& pin) {
    // An empty PIN is refused as a wrong PIN before anything reaches the card.
    if (pin.empty()) Raise(0x6300);
    requireSelection();
    bytes key;
    bytes mac;
    bytes command;
    CWipeGuard secrets(key, mac, command);
    const bool admin = isAdmin(m_path);
    // The administrator's key is the MD5 key alone and leaves the slots untouched. Any other login
    // refills the slots, taking slot 0 outside FIPS mode and slot 1 on a FIPS token.
    if (admin) {
        key = pinMd5Key(pin);
    } else {
        keyGen(pin);
        key = applet()->pack()->keyGet(isFips() ? SALT_SLOT_1 : MD5_SLOT);
    }
    mac = challengeMac(challengeGet(), key);
    selectPinDirectory();

    // The reference is marked local in P2: reference 01 gives 81.
    command << 0x00 << 0x82 << 0x00 << static_cast<u8>(m_ref | REFERENCE_LOCAL);
    add_1(command, mac);
    bytes answer(258, 0);
    send(command, answer);
    const u16 sw = extractSW(answer);

    // The host's copy of the tries follows what the card answered.
    if (admin || isUser(m_path)) {
        // On 9000 the pair returns to its maximum; on 6300 one try is taken off, never below zero;
        // any other status leaves the pair as it was. For example, {2, 10} becomes {10, 10} or {1,
        // 10}. A failure to read or write the counters is swallowed, so raiseSW still reports the
        // card's verdict.
        try {
            const u8 offset = countersOffset(m_path);
            bytes pair = readCounters(offset);
            if (sw == SW_SUCCESS && pair[0] != pair[1]) {
                pair[0] = pair[1];
                writeCounters(offset, pair);
            }
            if (sw == SW_WRONG_PIN && pair[0] != 0) {
                --pair[0];
                writeCounters(offset, pair);
            }
            m_info.triesLeft = pair[0];
            m_info.triesMax = pair[1];
        } catch (const IException&) {
        }
    }
    raiseSW(sw);
    // Reached only when raiseSW did not throw.
    m_info.verifyState = VERIFIED;
}

void CPinVelt::change(const bytes& newPin) {
    if (isFips()) Raise(0xFACE);
    if (newPin.empty()) Raise(0x6300);
    requireSelection();
    bytes key;
    bytes command;
    CWipeGuard secrets(key, command);
    const bool admin = isAdmin(m_path);
    if (admin) {
        key = pinMd5Key(newPin);
    } else {
        keyGen(newPin);
        // The command carries the new PIN's MD5 key, even though keyGen has also refilled slots 1
        // and 3 with the new PIN's salted keys.
        key = applet()->pack()->keyGet(MD5_SLOT);
    }
    selectPinDirectory();

    // The administrator change has its own P2; any other PIN uses its reference with 80 set.
    const u8 p2 = admin ? ADMIN_CHANGE_P2 : static_cast<u8>(m_ref | REFERENCE_LOCAL);
    command << 0x00 << 0x24 << 0x01 << p2;
    add_1(command, key);
    bytes answer(258, 0);
    send(command, answer);
    const u16 sw = extractSW(answer);
    // The card's 6982 reaches the caller as a wrong PIN, 6300.
    raiseSW(sw == SW_CHANGE_REFUSED ? SW_WRONG_PIN : sw);
}

void CPinVelt::unblock(const bytes& newPin) {
    bytes key;
    bytes data;
    bytes command;
    CWipeGuard secrets(key, data, command);
    // As in change, the session keys in the slots are replaced by the new PIN's keys.
    keyGen(newPin);
    key = applet()->pack()->keyGet(MD5_SLOT);
    applet()->facetsFs()->select(APPLICATION_DIR);

    data = UNBLOCK_HEAD;
    // The fixed head is followed by the new PIN's MD5 key under tag 8F, and the whole object goes
    // out with a one-byte Lc.
    add_tag1(data, TAG_UNBLOCK_KEY, key);
    command << 0x00 << 0xDA << 0x01 << 0x6E;
    add_1(command, data);
    bytes answer(258, 0);
    send(command, answer);
    checkSW(answer);

    // The user PIN's pair is reset whichever PIN is selected, once the card has accepted; it is
    // written only when it differs.
    const u8 offset = offset_userpin();
    bytes pair = readCounters(offset);
    if (pair[0] != pair[1]) {
        pair[0] = pair[1];
        writeCounters(offset, pair);
    }
}

void CPinVelt::logout() {
    m_info.verifyState = NOT_VERIFIED;
    // Whatever becomes of the select, no session key outlives the logout: neither the table
    // nor the copy a FIPS change put aside.
    forgetSessionKeys(*applet()->pack());
    applet()->facetsFs()->select(MASTER_FILE);
}

}  // namespace libapdu

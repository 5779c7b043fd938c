#include "apppin/pin_java_family.h"

#include "appfs/fs_java_family.h"
#include "apppack/pack_secrets.h"
#include "apppin/pin_salted_keys.h"
#include "crypto_sm.h"
#include "tlv.h"

namespace libapdu {

const JavaPinCommands JAVA_PIN_COMMANDS = {0x07, 0x17, 0x11, 0x0F, 0x1B, 0x13, true};
const JavaPinCommands MINSA_PIN_COMMANDS = {0x14, 0x12, 0x10, 0x18, 0x1D, 0x00, false};

namespace {

const u16 PIN_USER = 0x0011;
const u16 PIN_ADMIN = 0x0021;
const u16 PIN_GLOBAL = 0x00FE;
const u16 PIN_USER2 = 0x001A;

// Relative paths lie below the application directory 6666/5000.
const path SALT_PATH = {0x000F};
const path ADMIN_DIR = {0x3F00, 0x6666};
const path MASTER_FILE = {0x3F00};

const std::size_t SALT_LENGTH = 20;
const std::size_t CHALLENGE_LENGTH = 8;
// Keys derived per PIN; slot i holds diversifier i, and on a FIPS token card reference
// r + i holds the key of slot i.
const std::initializer_list<std::size_t> ALL_SLOTS = {0, 1, 2, 3, 4};
// The login MAC is made with slot 0 on a FIPS token, slot 3 otherwise; a non-FIPS change
// and the unblock send slot 3.
const std::size_t FIPS_LOGIN_SLOT = 0;
const std::size_t PLAIN_SLOT = 3;

const u8 TAG_WRAPPED = 0x10;
// The PIN state asks for tries left (23), tries allowed (06) and verified (20).
const u8 TAG_TRIES_LEFT = 0x23;
const u8 TAG_TRIES_MAX = 0x06;
const u8 TAG_VERIFIED = 0x20;
const u8 TRIES_MAX_UNLIMITED = 0x7F;

const u16 PIN_MIN_LENGTH = 4;
const u16 PIN_MAX_LENGTH = 16;

const u8 UTF8 = 3;

// A path that names no PIN has no reference to send.
u16 lastOf(const path& p) {
    if (p.empty()) Raise(0x6B00);
    return p.back();
}

// 80 INS 00 ref, Lc, then the value wrapped in tag 10.
bytes wrappedCommand(u8 ins, u8 ref, const bytes& value) {
    bytes data;
    IAPDUDefinitions::add_tag1(data, TAG_WRAPPED, value);
    bytes command;
    command << 0x80 << ins << 0x00 << ref;
    IAPDUDefinitions::add_1(command, data);
    wipe(data);
    return command;
}

}  // namespace

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::NamesInitProc() {
    m_pathUser.push_back(PIN_USER);
    m_pathAdmin.push_back(PIN_ADMIN);
    m_pathGlobal.push_back(PIN_GLOBAL);
    if (isFips()) m_pathUser2.push_back(PIN_USER2);
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::clearNames() {
    CPinCommon::clearNames();
    m_pathUser2.clear();
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::forgetCard() {
    m_info = CPinInfo();
}

template <const JavaPinCommands& Commands>
const path& CPinJavaFamily<Commands>::pathUser2() {
    NamesInit();
    return m_pathUser2;
}

template <const JavaPinCommands& Commands>
u8 CPinJavaFamily<Commands>::encoding() {
    return UTF8;
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::select(const path& p) {
    const path chosen = p;
    const u16 ref = lastOf(chosen);
    m_path = chosen;
    m_dir.assign(chosen.begin(), chosen.end() - 1);
    m_ref = ref;
    m_info = CPinInfo();

    const bool user = isUser(chosen);
    const bool admin = isSeparateAdmin(chosen);
    if (user || admin) {
        applet()->facetsFs()->select(user ? m_dir : ADMIN_DIR);
        bytes command;
        command << 0x80 << Commands.statusIns << 0x00 << static_cast<u8>(m_ref);
        add_1(command, bytes{TAG_WRAPPED, 0x03, TAG_TRIES_LEFT, TAG_TRIES_MAX, TAG_VERIFIED});
        command << 0x00;
        bytes answer(258, 0);
        send(command, answer);
        checkSW(answer);
        try {
            const CTLV state(answer.data(), answer.size() - 2);
            m_info.triesLeft = static_cast<u8>(state.getChild(TAG_TRIES_LEFT).asNumber());
            const u8 allowed = static_cast<u8>(state.getChild(TAG_TRIES_MAX).asNumber() & 0x0F);
            m_info.triesMax = allowed != 0 ? allowed : TRIES_MAX_UNLIMITED;
            m_info.verifyState = state.getChild(TAG_VERIFIED).asNumber() != 0 ? 0xFF : 0x00;
        } catch (int) {
            Raise(0x6281);
        }
    }
    m_info.minLength = PIN_MIN_LENGTH;
    m_info.maxLength = PIN_MAX_LENGTH;
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::selectPinDirectory(bool everyPath) {
    if (everyPath || isUser(m_path))
        applet()->facetsFs()->select(m_dir);
    else if (isSeparateAdmin(m_path))
        applet()->facetsFs()->select(ADMIN_DIR);
}

template <const JavaPinCommands& Commands>
bytes CPinJavaFamily<Commands>::saltGet() {
    IAppFS* fs = applet()->facetsFs();
    fs->select(SALT_PATH);
    bytes salt(SALT_LENGTH, 0);
    fs->read(salt, 0);
    return salt;
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::keyGen(const bytes& secret) {
    IAppPack* pack = applet()->pack();
    pack->keyClear();
    const bytes salt = saltGet();
    setSaltedKeys(*pack, crypto_halvik_java_sha1, secret, salt, ALL_SLOTS);
}

template <const JavaPinCommands& Commands>
bytes CPinJavaFamily<Commands>::challengeGet() {
    bytes command;
    command << 0x80 << Commands.challengeIns << 0x00 << 0x00
            << static_cast<u8>(CHALLENGE_LENGTH);
    return exactAnswer(command, CHALLENGE_LENGTH, 0x6281);
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::login(const bytes& pin) {
    bytes key;
    bytes challenge;
    bytes mac;
    bytes command;
    CWipeGuard secrets(key, challenge, mac, command);
    if (isSeparateAdmin(m_path)) {
        key = pinMd5Key(pin);
    } else {
        keyGen(pin);
        key = applet()->pack()->keyGet(isFips() ? FIPS_LOGIN_SLOT : PLAIN_SLOT);
    }
    challenge = challengeGet();
    mac = challengeMac(challenge, key);
    selectPinDirectory(!Commands.separateAdmin);

    command = wrappedCommand(Commands.loginIns, static_cast<u8>(m_ref), mac);
    bytes answer(258, 0);
    send(command, answer);
    countVerification(answer, m_info);
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::sendWrapped(u8 ins, u8 ref, const bytes& value) {
    bytes command = wrappedCommand(ins, ref, value);
    CWipeGuard wiped(command);
    bytes answer(258, 0);
    send(command, answer);
    checkSW(answer);
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::change(const bytes& newPin) {
    if (isFips()) {
        changeFips(newPin);
        return;
    }
    bytes key;
    CWipeGuard wiped(key);
    if (isSeparateAdmin(m_path)) {
        key = pinMd5Key(newPin);
    } else {
        keyGen(newPin);
        key = applet()->pack()->keyGet(PLAIN_SLOT);
    }
    if (!Commands.separateAdmin) selectPinDirectory(true);
    sendWrapped(Commands.changeIns, static_cast<u8>(m_ref), key);
    volatile_update();
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::setKeysOf(u16 firstRef, const CSlotKeys& keys) {
    applet()->facetsFs()->select(m_dir);
    for (std::size_t i = 0; i < keys.size(); ++i)
        FipsFinChange(static_cast<u8>(firstRef + i), keys[i]);
}

// The user PIN's session writes the new keys to the second user PIN, whose own session
// then writes them to the user PIN; last, the user's new session gives the second user PIN
// keys of a random secret that nobody knows.
template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::changeFips(const bytes& newPin) {
    const u16 user = lastOf(pathUser());
    const u16 user2 = lastOf(pathUser2());
    IAppPack* pack = applet()->pack();
    CSlotKeys fresh;
    takeKeysAside(*pack, [&] { keyGen(newPin); }, ALL_SLOTS, fresh);

    setKeysOf(user2, fresh);
    select(pathUser2());
    login(newPin);
    setKeysOf(user, fresh);

    takeUnknownSecretKeys(*pack, [&](const bytes& secret) { keyGen(secret); }, ALL_SLOTS, fresh);

    select(pathUser());
    login(newPin);
    setKeysOf(user2, fresh);
    volatile_update();
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::FipsFinChange(u8 ref, const bytes& key) {
    bytes command = wrappedCommand(Commands.changeIns, ref, key);
    CWipeGuard wiped(command);
    bytes answer(258, 0);
    applet()->pack()->sm(command, answer);
    checkSW(answer);
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::unblock(const bytes& newPin) {
    if (Commands.unblockIns == 0) Raise(0xFACE);
    const u8 ref = static_cast<u8>(lastOf(pathUser()));
    bytes key;
    CWipeGuard wiped(key);
    keyGen(newPin);
    key = applet()->pack()->keyGet(PLAIN_SLOT);
    sendWrapped(Commands.unblockIns, ref, key);
    volatile_update();
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::logout() {
    m_info.verifyState = 0;
    // Whatever becomes of the select, no session key outlives the logout: neither the table
    // nor the copy a FIPS change put aside.
    forgetSessionKeys(*applet()->pack());
    // The card keeps a PIN verified for as long as its applet stays selected, whatever file
    // is selected within it: only selecting the applet again ends the login.
    applet()->selectTokenApp();
    applet()->facetsFs()->select(MASTER_FILE);
}

template <const JavaPinCommands& Commands>
void CPinJavaFamily<Commands>::volatile_update() {
    bytes answer(258, 0);
    send(volatileMarkerCommand(Commands.markerIns), answer);
    checkSW(answer);
}

template class CPinJavaFamily<JAVA_PIN_COMMANDS>;
template class CPinJavaFamily<MINSA_PIN_COMMANDS>;

}  // namespace libapdu

#include "apppin/pin_velt4.h"

#include "apppack/pack_secrets.h"
#include "apppin/pin_salted_keys.h"
#include "libapdu.helper.h"

namespace libapdu {

namespace {

const u8 KIND_USER = 0;
const u8 KIND_ENC = 1;
const u8 KIND_SIG = 2;
const u8 P1_USER = 0x00;
const u8 P1_OTHER = 0x10;
const u8 REFERENCE_LOCAL = 0x80;
// Outside FIPS mode the card changes the user PIN, whichever PIN was selected.
const u8 PLAIN_CHANGE_P2 = 0x81;

const std::size_t MD5_SLOT = 0;
// The keys one PIN gives the three references of a set, as taken from slots 1 and 3; the
// signature key is the user key.
const std::initializer_list<std::size_t> SET_SLOTS = {1, 3};
const std::size_t USER_KEY = 0;
const std::size_t ENC_KEY = 1;

}  // namespace

CPinVelt4::CPinVelt4(IApplet* applet) : CPinVelt(applet) {}

void CPinVelt4::change(const bytes& newPin) {
    if (newPin.empty()) Raise(0x6300);
    if (isFips()) {
        changeFips(newPin);
        return;
    }
    bytes key;
    bytes command;
    CWipeGuard secrets(key, command);
    keyGen(newPin);
    key = applet()->pack()->keyGet(MD5_SLOT);
    selectPinDirectory();
    command << 0x90 << 0x24 << 0x00 << PLAIN_CHANGE_P2;
    add_1(command, key);
    bytes answer(258, 0);
    send(command, answer);
    checkSW(answer);
}

void CPinVelt4::changeFips(const bytes& newPin) {
    IAppPack* pack = applet()->pack();
    const u8 user = PinExtractAccess(pathUser());
    const u8 enc = PinExtractAccess(pathEnc());
    const u8 sig = PinExtractAccess(pathSig());
    const u8 user2 = PinExtractAccess(pathUser2());
    const u8 enc2 = PinExtractAccess(pathEnc2());
    const u8 sig2 = PinExtractAccess(pathSig2());

    // The new PIN's keys, while the slots keep the old PIN's session for the first stage.
    CSlotKeys fresh;
    takeKeysAside(
        *pack, [&] { keyGen(newPin); }, SET_SLOTS, fresh);

    selectPinDirectory();
    setKeysOf(user2, enc2, sig2, fresh);
    select(pathUser2());
    login(newPin);

    selectPinDirectory();
    setKeysOf(user, enc, sig, fresh);

    CSlotKeys unknown;
    takeUnknownSecretKeys(
        *pack, [&](const bytes& secret) { keyGen(secret); }, SET_SLOTS, unknown);
    select(pathUser());
    login(newPin);
    setKeysOf(user2, enc2, sig2, unknown);
}

void CPinVelt4::setKeysOf(u8 user, u8 enc, u8 sig, const CSlotKeys& keys) {
    FipsFinChange(user, keys[USER_KEY], KIND_USER);
    FipsFinChange(enc, keys[ENC_KEY], KIND_ENC);
    FipsFinChange(sig, keys[USER_KEY], KIND_SIG);
}

void CPinVelt4::FipsFinChange(u8 ref, const bytes& key, u8 kind) {
    bytes command;
    bytes answer(258, 0);
    CWipeGuard secrets(command, answer);
    command << 0x90 << 0x24 << (kind == KIND_USER ? P1_USER : P1_OTHER)
            << static_cast<u8>(ref | REFERENCE_LOCAL);
    add_1(command, key);
    applet()->pack()->sm(command, answer);
    checkSW(answer);
}

}  // namespace libapdu

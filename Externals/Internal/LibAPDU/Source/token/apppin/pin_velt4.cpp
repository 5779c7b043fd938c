#include "apppin/pin_velt4.h"

#include "apppack/pack_secrets.h"
#include "crypto_sm.h"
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
const std::size_t USER_SLOT = 1;
const std::size_t ENC_SLOT = 3;
const std::size_t SECRET_LENGTH = 20;

// The keys one PIN gives the three references of a set; the signature key is the user key.
struct KeySet {
    bytes user;
    bytes enc;
    ~KeySet() {
        wipe(user);
        wipe(enc);
    }
};

void takeKeys(IAppPack& pack, KeySet& keys) {
    keys.user = pack.keyGet(USER_SLOT);
    keys.enc = pack.keyGet(ENC_SLOT);
}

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
    KeySet fresh;
    pack->keySave();
    try {
        keyGen(newPin);
        takeKeys(*pack, fresh);
    } catch (...) {
        // Without the new keys nothing is sent; the old session is not restored either, and
        // no key of the new PIN stays behind.
        pack->keyClear();
        throw;
    }
    pack->keyRestore();

    selectPinDirectory();
    FipsFinChange(user2, fresh.user, KIND_USER);
    FipsFinChange(enc2, fresh.enc, KIND_ENC);
    FipsFinChange(sig2, fresh.user, KIND_SIG);
    select(pathUser2());
    login(newPin);

    selectPinDirectory();
    FipsFinChange(user, fresh.user, KIND_USER);
    FipsFinChange(enc, fresh.enc, KIND_ENC);
    FipsFinChange(sig, fresh.user, KIND_SIG);

    KeySet unknown;
    {
        bytes secret(SECRET_LENGTH, 0);
        CWipeGuard wiped(secret);
        crypto_random(secret.data(), secret.size());
        keyGen(secret);
        takeKeys(*pack, unknown);
    }
    select(pathUser());
    login(newPin);
    FipsFinChange(user2, unknown.user, KIND_USER);
    FipsFinChange(enc2, unknown.enc, KIND_ENC);
    FipsFinChange(sig2, unknown.user, KIND_SIG);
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

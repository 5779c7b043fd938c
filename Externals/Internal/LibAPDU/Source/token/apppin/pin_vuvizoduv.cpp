/*
 * Implements the Vuvizoduv PIN facet and the test that tells a biometric ticket from a PIN. A
 * select reads the object's proprietary FCP value for its kind and tries, borrowing the tries of
 * object 0020 when the kind calls for it. It then reads the card's list of verified references.
 * The card position mark taken at select lets selectAgainIfForgotten repeat the select after
 * forgetCard, or once other commands have moved the card. Logins go by ticket, by challenge
 * response for the user PIN, or by plain VERIFY; change and unblock check the new PIN and send it
 * under secure messaging.
 */
#include "apppin/pin_vuvizoduv.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "appbio/qv_auth_ticket.h"
#include "appfs/vuvizoduv_templates.h"
#include "apppack/pack_secrets.h"
#include "apppin/vuvizoduv_pin_answers.h"
#include "crypto_sm.h"

namespace libapdu {

using namespace vuvizoduv;

namespace {

constexpr u16 MASTER_FILE = 0x3F00;
constexpr u16 ADMIN_PIN = 0x0010;
constexpr u16 GLOBAL_PIN = 0x0001;
constexpr u16 PIN_OBJECT = 0x0020;

constexpr std::size_t SELECT_ANSWER = 258;
constexpr std::size_t REDIRECT_ANSWER = 256;
constexpr std::size_t STATUS_ANSWER = 256;
constexpr std::size_t CHALLENGE_ANSWER = 10;
constexpr std::size_t STATUS_ONLY = 2;

constexpr u8 TAG_PROPRIETARY = 0x85;
// In the proprietary information: the object's kind, then its tries (left high, most low).
constexpr std::size_t KIND_AT = 2;
constexpr std::size_t TRIES_AT = 4;
constexpr u8 KIND_PIN = 0x00;
constexpr u8 KIND_USER_PIN = 0x01;
// An object that counts on the tries of the PIN object 0020, such as the biometric one.
constexpr u8 KIND_BORROWED_TRIES = 0x0F;

// The status answer: a header, then one record per verified reference, the reference first.
constexpr std::size_t STATUS_HEADER = 2;
constexpr std::size_t STATUS_RECORD = 3;

constexpr u16 MIN_LENGTH = 4;
constexpr u16 MAX_LENGTH = 16;
constexpr u16 VERIFIED = 0xFF;
constexpr u16 NOT_VERIFIED = 0x00;

// The 8 host random bytes come before the card's challenge in the response input; the response is
// 16 bytes.
constexpr std::size_t RANDOM_HALF = 8;
constexpr std::size_t RESPONSE = 16;

// One-byte Lc: the data of a VERIFY or external login, and the PIN inside the change
// template with its five bytes of framing.
constexpr std::size_t MAX_DATA = 0xFF;
// With 250 bytes of PIN the change command's Lc comes to 255.
constexpr std::size_t MAX_NEW_PIN = MAX_DATA - 5;
constexpr u8 TAG_TEMPLATE = 0x62;
constexpr u8 TAG_NEW_PIN = 0x81;
constexpr u8 LONG_LENGTH = 0x81;

const bytes STATUS_COMMAND = {0x80, 0xCE, 0x00, 0x00, 0x00};
const bytes UNBLOCK_COMMAND = {0x80, 0x2C, 0x00, 0x00, 0x00};

constexpr u16 OUT_OF_RANGE = 0x6B00;
constexpr u16 WRONG_PIN = 0x6300;

// The tries of a proprietary value, which must reach them.
bool readTries(const bytes& value, CPinInfo& info) {
    // The tries byte sits at index 4, so a value of 4 bytes or fewer carries none.
    if (value.size() <= TRIES_AT) return false;
    // High nibble left, low nibble most: a byte 3A gives 3 tries left of 10.
    info.triesLeft = static_cast<u8>(value[TRIES_AT] >> 4);
    info.triesMax = static_cast<u8>(value[TRIES_AT] & 0x0F);
    return true;
}

// A wide string that overwrites its characters when it goes.
struct WipedText {
    std::wstring text;
    ~WipedText() {
        // OPENSSL_cleanse is used because its overwrite is not optimised away.
        if (!text.empty()) OPENSSL_cleanse(&text[0], text.size() * sizeof(wchar_t));
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The ticket recogniser

bool QvAuthHelper::is_bio_ticket(const bytes& text) {
    // A ticket has one fixed text length; any other text is taken as a PIN at once.
    if (text.size() != TEXT_LENGTH) return false;
    bytes data = decoded(text);
    bytes digest(DIGEST_SIZE, 0);
    CWipeGuard secrets(data, digest);
    // The digest and the element's tag and length at least.
    if (data.size() < DIGEST_SIZE + 2) return false;
    crypto_halvik_md5_24(data.data() + DIGEST_SIZE, data.size() - DIGEST_SIZE, nullptr, 0,
                         digest.data(), digest.size());
    // The leading digest must match the MD5-based digest of everything after it.
    if (!sameMac(digest, bytes(data.begin(), data.begin() + DIGEST_SIZE))) return false;
    const Element element = ticketElement(data);
    // Only an element claiming exactly the ticket's size, and carrying all of it, makes the text a
    // ticket.
    return element.claimed == QvAuthTicket::SIZE && element.present == element.claimed;
}

// ---------------------------------------------------------------------------------------
// The facet

CPinVuvizoduv::CPinVuvizoduv(IApplet* applet) : CPinCommon(applet) {}

// Both overloads return true for a count of 0.
bool CPinVuvizoduv::isZeroes(const u8* data, std::size_t count) {
    return std::all_of(data, data + count, [](u8 b) { return b == 0; });
}

bool CPinVuvizoduv::isZeroes(const wchar_t* data, std::size_t count) {
    return std::all_of(data, data + count, [](wchar_t c) { return c == 0; });
}

// Every path starts at the master file. The user PIN's reference is not fixed but read from the
// login-type directory, so building the names sends a select and moves the card.
void CPinVuvizoduv::NamesInitProc() {
    m_pathUser.push_back(MASTER_FILE);
    m_pathAdmin.push_back(MASTER_FILE);
    m_pathGlobal.push_back(MASTER_FILE);
    m_pathPin.push_back(MASTER_FILE);

    bytes answer(SELECT_ANSWER, 0);
    sendMoving(selectPathCommand(LOGIN_TYPE_DIRECTORY), answer);
    checkSW(answer);
    const u8 loginType = loginTypeOf(answer);

    m_pathUser.push_back(loginType);
    m_pathAdmin.push_back(ADMIN_PIN);
    m_pathGlobal.push_back(GLOBAL_PIN);
    m_pathPin.push_back(PIN_OBJECT);
}

// m_pathPin is cleared alongside what the base clears.
void CPinVuvizoduv::clearNames() {
    CPinCommon::clearNames();
    m_pathPin.clear();
}

void CPinVuvizoduv::forgetCard() {
    m_info = CPinInfo();
    // Only a facet that had a PIN selected needs to select it again.
    m_selectAgain = !m_path.empty();
}

void CPinVuvizoduv::selectAgainIfForgotten() {
    // A changed position mark means other commands have moved the card since this PIN was
    // selected.
    const bool moved = !m_path.empty() && applet()->cardPosition().mark() != m_mark;
    if (m_selectAgain || moved) select(path(m_path));
}

void CPinVuvizoduv::select(const path& p) {
    if (p.empty()) Raise(OUT_OF_RANGE);
    const bytes command = selectPathCommand(p);
    m_path = p;
    m_ref = p.back();

    bytes answer(SELECT_ANSWER, 0);
    sendMoving(command, answer);
    checkSW(answer);
    const bytes value = fcpValue(answer, TAG_PROPRIETARY);
    // The value must reach the kind byte at index 2.
    if (value.size() <= KIND_AT) Raise(0x6281);
    m_info = CPinInfo();

    // PIN kinds must carry tries (6281 otherwise). Kind 0F takes its tries from the PIN object,
    // selecting it through m_pathPin. Any other kind keeps its tries unknown.
    switch (value[KIND_AT]) {
        case KIND_PIN:
        case KIND_USER_PIN:
            if (!readTries(value, m_info)) Raise(0x6281);
            break;
        case KIND_BORROWED_TRIES: {
            NamesInit();
            bytes borrowed(REDIRECT_ANSWER, 0);
            sendMoving(selectPathCommand(m_pathPin), borrowed);
            checkSW(borrowed);
            // An answer that does not tell the tries leaves them unknown.
            try {
                readTries(fcpValue(borrowed, TAG_PROPRIETARY), m_info);
            } catch (const IException&) {
            }
            break;
        }
        default:
            break;
    }

    bytes status(STATUS_ANSWER, 0);
    send(STATUS_COMMAND, status);
    checkSW(status);
    m_info.verifyState = NOT_VERIFIED;
    // Records follow the 2-byte header, 3 bytes each, and the last 2 bytes are the status word: in
    // a 10-byte answer the references sit at 2 and 5.
    const std::size_t length = status.size() - 2;
    for (std::size_t at = STATUS_HEADER; at < length; at += STATUS_RECORD)
        if (status[at] == m_ref) m_info.verifyState = VERIFIED;

    m_info.minLength = MIN_LENGTH;
    m_info.maxLength = MAX_LENGTH;
    m_selectAgain = false;
    // The mark lets selectAgainIfForgotten notice later moves of the card.
    m_mark = applet()->cardPosition().mark();
}

void CPinVuvizoduv::verify(const bytes& command) {
    // Only a status word comes back; it and m_info go to countVerification.
    bytes answer(STATUS_ONLY, 0);
    send(command, answer);
    countVerification(answer, m_info);
}

void CPinVuvizoduv::verifyByResponse(const bytes& pin) {
    bytes input(RANDOM_HALF, 0);
    bytes response(RESPONSE, 0);
    bytes command;
    CWipeGuard secrets(input, response, command);
    const bytes challenge = challengeGet();
    // A fresh random half makes each login's input differ, even for a repeated challenge.
    crypto_random(input.data(), input.size());
    input << challenge;
    // A PIN the function refuses (an empty one) leaves the response zero.
    crypto_rozira_response(pin.data(), pin.size(), input.data(), input.size(), response.data(),
                           response.size());
    // The VERIFY carries the 16-byte response, never the PIN itself.
    command << 0x80 << 0x20 << 0x00 << 0x00;
    add_1(command, response);
    verify(command);
}

void CPinVuvizoduv::login(const bytes& pin) {
    // Refused before any PIN command, though reading pathGlobal may first build the names.
    if (m_path == pathGlobal()) Raise(0xFACE);
    // After the paths, whose reading moves the card.
    selectAgainIfForgotten();
    // Text that fails the ticket test is treated as a PIN.
    if (QvAuthHelper::is_bio_ticket(pin)) {
        loginByTicket(pin);
        return;
    }
    if (m_path == pathUser()) {
        verifyByResponse(pin);
        return;
    }
    // Any other reference gets the PIN in a plain VERIFY, at most the 255 bytes a one-byte Lc
    // allows.
    if (pin.size() > MAX_DATA) Raise(OUT_OF_RANGE);
    bytes command;
    CWipeGuard secret(command);
    command << 0x00 << 0x20 << 0x00 << 0x00;
    add_1(command, pin);
    verify(command);
}

bool CPinVuvizoduv::wantsBiometric(const QvAuthTicket& ticket) {
    // Under LOGIN_EITHER, an all-zero credential with a non-empty PIN text makes a PIN-only login.
    return ticket.authType == LOGIN_BIOMETRIC || ticket.authType == LOGIN_BOTH ||
           (ticket.authType == LOGIN_EITHER &&
            !isZeroes(ticket.bioCredential, QvAuthTicket::CREDENTIAL_SIZE));
}

bool CPinVuvizoduv::wantsPin(const QvAuthTicket& ticket) {
    return ticket.authType == LOGIN_PIN || ticket.authType == LOGIN_BOTH ||
           (ticket.authType == LOGIN_EITHER &&
            !isZeroes(ticket.pinText, QvAuthTicket::PIN_CHARACTERS));
}

void CPinVuvizoduv::loginByTicket(const bytes& text) {
    QvAuthTicket ticket;
    QvAuthHelper::decode_ticket(text, ticket);
    const bool biometric = wantsBiometric(ticket);
    const bool withPin = wantsPin(ticket);
    // A ticket that asks for neither part counts as a wrong PIN.
    if (!biometric && !withPin) Raise(WRONG_PIN);

    if (biometric) {
        // A try is taken off before the biometric login, so a throw leaves the count lowered; on
        // success the tries return to the maximum.
        if (m_info.triesLeft != 0) --m_info.triesLeft;
        applet()->bio()->loginByTicket(text);
        m_info.triesLeft = m_info.triesMax;
        m_info.verifyState = VERIFIED;
    }
    if (withPin) {
        // Verifies against the selected PIN, or the user PIN when none is selected. select
        // rebuilds m_info from the card, replacing the tries and state the biometric part just
        // set.
        select(m_path.empty() ? pathUser() : path(m_path));
        const wchar_t* chars = ticket.pinText;
        // The PIN text ends at the first zero character, or after PIN_CHARACTERS.
        WipedText pinText{std::wstring(
            chars, std::find(chars, chars + QvAuthTicket::PIN_CHARACTERS, wchar_t(0)))};
        // The ticket's PIN is taken in the locale's encoding, whatever the facet reports.
        bytes pin = IConvert::wstring_to_bytes(pinText.text, 2);
        CWipeGuard secret(pin);
        verifyByResponse(pin);
    }
}

void CPinVuvizoduv::externalLogin(const bytes& data) {
    // Checked before selecting again, so an oversized login sends nothing.
    if (data.size() > MAX_DATA) Raise(OUT_OF_RANGE);
    selectAgainIfForgotten();
    bytes command;
    CWipeGuard secret(command);
    command << 0x80 << 0x82 << 0x00 << 0x00;
    add_1(command, data);
    verify(command);
}

void CPinVuvizoduv::logout() {
    // The host state drops to not verified even if the logout command then fails.
    m_info.verifyState = NOT_VERIFIED;
    u16 ref = m_ref;
    // With no PIN selected, the user PIN's reference is logged out, or 0 when there is none; only
    // its low byte is sent.
    if (m_path.empty()) {
        const path& user = pathUser();
        ref = user.empty() ? 0 : user.back();
    }
    bytes command;
    command << 0x80 << 0x28 << 0x00 << 0x00 << 0x04 << 0x00 << 0x00 << 0x00
            << static_cast<u8>(ref & 0xFF);
    bytes answer(STATUS_ONLY, 0);
    send(command, answer);
    checkSW(answer);
}

bytes CPinVuvizoduv::challengeGet() {
    bytes answer(CHALLENGE_ANSWER, 0);
    send(GET_CHALLENGE, answer);
    checkSW(answer);
    return challengeOf(answer);
}

void CPinVuvizoduv::checkNewPin(const bytes& newPin) {
    // A PIN too long for the command is one the card could not take either.
    if (newPin.empty() || newPin.size() > MAX_NEW_PIN) Raise(WRONG_PIN);
    for (u8 b : newPin)
        if (b == 0x00 || b >= 0x80) Raise(WRONG_PIN);
}

void CPinVuvizoduv::sendNewPin(const bytes& newPin) {
    bytes pinElement;
    bytes command;
    CWipeGuard secrets(pinElement, command);
    pinElement << TAG_NEW_PIN;
    add_1(pinElement, newPin);
    // Lc counts the template tag, its 81 length form, the element's length byte and the element: a
    // 6-byte PIN gives an 8-byte element and Lc 11.
    command << 0x80 << 0x24 << 0x00 << 0x00 << static_cast<u8>(pinElement.size() + 3)
            << TAG_TEMPLATE << LONG_LENGTH;
    add_1(command, pinElement);

    bytes answer(STATUS_ONLY, 0);
    try {
        applet()->pack()->sm(command, answer);
        checkSW(answer);
    } catch (const IException& e) {
        // The card tells a PIN it cannot take by 6B00.
        const u16 code = e.code();
        // Any other error passes through with its own code.
        Raise(code == OUT_OF_RANGE ? WRONG_PIN : code);
    }
}

void CPinVuvizoduv::change(const bytes& newPin) {
    checkNewPin(newPin);
    // The check comes first, so a refused PIN sends nothing to the card.
    selectAgainIfForgotten();
    sendNewPin(newPin);
}

void CPinVuvizoduv::unblock(const bytes& newPin) {
    checkNewPin(newPin);
    selectAgainIfForgotten();
    // Opens the PIN's reset; the card tells its verdict on the new PIN that follows.
    bytes answer(STATUS_ONLY, 0);
    send(UNBLOCK_COMMAND, answer);
    sendNewPin(newPin);
}

}  // namespace libapdu

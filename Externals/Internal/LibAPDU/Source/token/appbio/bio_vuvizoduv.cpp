/*
 * Drives the Vuvizoduv family's match-on-card biometric commands through the facet's send helpers.
 * Most operations build their command bytes, send them with an answer buffer sized up front, check
 * the status word and parse only the part they need. Template data goes through sendInPieces,
 * which chains it in 254-byte pieces and turns a no-match status on the last piece into 0x6286.
 * The one member, m_path, starts at 3F00 0023; select stores it, and loginByTicket selects it
 * again after fetching the card's challenge.
 */
#include "appbio/bio_vuvizoduv.h"

#include <algorithm>

#include "appbio/qv_auth_ticket.h"
#include "appfs/vuvizoduv_templates.h"
#include "apppack/pack_secrets.h"
#include "apppin/vuvizoduv_pin_answers.h"
#include "crypto_sm.h"
#include "tlv.h"

namespace libapdu {

using namespace vuvizoduv;

namespace {

constexpr std::size_t SELECT_ANSWER = 258;
constexpr std::size_t ANSWER = 1024;
constexpr std::size_t CHALLENGE_ANSWER = 10;
constexpr std::size_t PIECE = 254;
constexpr std::size_t MATCH_RESULT = 20;
constexpr std::size_t MAX_LONG_LENGTH = 0xFFFF;
constexpr std::size_t CREDENTIAL_ID = 4;
constexpr std::size_t KEY_SIZE = 16;
constexpr std::size_t BLOCK = 8;

constexpr u32 TAG_FINGERS = 0xEA;
constexpr u32 TAG_PUBLIC_DATA = 0x82;
constexpr u8 TAG_TEMPLATE = 0x62;
constexpr u8 TAG_BIOMETRIC = 0x81;
constexpr u8 TAG_PUBLIC = 0x82;
constexpr u8 TAG_FINGER = 0x83;
constexpr u8 TAG_ALGORITHM = 0x84;
constexpr u8 TWO_LENGTH_BYTES = 0x82;

constexpr u8 CHAINED = 0x10;
constexpr u8 INS_VERIFY = 0x22;
constexpr u8 P1_MATCH = 0x02;
constexpr u8 P1_TICKET = 0x03;
constexpr u8 INS_UPDATE = 0x24;

// The matcher the card's templates are made for, sent with each enrolment.
const char ALGORITHM[] = "Precise BioMatch 3.0";

const path BIOMETRIC_OBJECT = {0x3F00, 0x0023};
const bytes ENROLMENT_START = {0x80, 0x2C, 0x00, 0x00};

// 63C0 to 63FF: the card did not match.
bool noMatch(u16 sw) { return (sw & 0xFFC0) == 0x63C0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// The ticket reader

void QvAuthHelper::decode_ticket(const bytes& text, QvAuthTicket& ticket) {
    bytes data = decoded(text);
    bytes image = ticket.record();
    CWipeGuard secrets(data, image);
    const Element element = ticketElement(data);
    // At most SIZE bytes are copied; a shorter element leaves the rest of the record image as it
    // was.
    const std::size_t n = std::min(element.present, QvAuthTicket::SIZE);
    std::copy(element.value, element.value + n, image.begin());
    ticket.setRecord(image);
}

// ---------------------------------------------------------------------------------------
// The facet

CBioVuvizoduv::CBioVuvizoduv(IApplet* applet) : CFacetBase(applet), m_path(BIOMETRIC_OBJECT) {}

void CBioVuvizoduv::select(const path& p) {
    if (p.empty()) Raise(0x6B00);
    const bytes command = selectPathCommand(p);
    // The stored path is what loginByTicket selects again.
    m_path = p;
    bytes answer(SELECT_ANSWER, 0);
    sendMoving(command, answer);
    checkSW(answer);
}

u32 CBioVuvizoduv::loginType() {
    bytes answer(ANSWER, 0);
    sendMoving(selectPathCommand(LOGIN_TYPE_DIRECTORY), answer);
    checkSW(answer);
    const u8 type = loginTypeOf(answer);
    switch (type) {
        case LOGIN_PIN:
        case LOGIN_BIOMETRIC:
        case LOGIN_EITHER:
        case LOGIN_BOTH:
            return type;
    }
    return 0;
}

bytes CBioVuvizoduv::getEnrolledFingers() {
    const bytes command = {0x80, 0x48, 0x00, 0x00, 0x00};
    bytes answer(ANSWER, 0);
    send(command, answer);
    checkSW(answer);
    bytes listed;
    try {
        // The TLV covers the answer without its status word; any int thrown while parsing becomes
        // 0x6281.
        const CTLV root(answer.data(), answer.size() - 2);
        listed = root.getChild(TAG_FINGERS).asBytes();
    } catch (int) {
        Raise(0x6281);
    }
    bytes fingers;
    // Zero bytes are skipped and the rest lowered by one: card bytes 01 03 give fingers 0 and 2.
    for (u8 b : listed)
        if (b != 0) fingers << static_cast<u8>(b - 1);
    return fingers;
}

bytes CBioVuvizoduv::readPublicBioData(u8 finger) {
    bytes command;
    command << 0x80 << 0x48 << finger << 0x00 << 0x00;
    bytes answer(ANSWER, 0);
    send(command, answer);
    checkSW(answer);
    try {
        const CBERTLV root(answer.data(), answer.size() - 2);
        return root.getChild(TAG_PUBLIC_DATA).asBytes();
    } catch (int) {
    }
    // Reached only when the BER-TLV parse throws.
    Raise(0x6281);
}

bytes CBioVuvizoduv::sendInPieces(const bytes& data, u8 ins, u8 p1, u8 lastCla) {
    bytes piece;
    bytes command;
    bytes answer;
    CWipeGuard copies(piece, command);
    // 600 bytes go as pieces of 254, 254 and 92; empty data sends nothing and returns an empty
    // answer.
    for (std::size_t offset = 0; offset < data.size(); offset += PIECE) {
        const std::size_t take = std::min(PIECE, data.size() - offset);
        const bool last = offset + take == data.size();
        piece.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                     data.begin() + static_cast<std::ptrdiff_t>(offset + take));
        command.clear();
        // Only the last piece carries lastCla and the trailing Le 00.
        command << (last ? lastCla : CHAINED) << ins << p1 << 0x00;
        add_1(command, piece);
        if (last) command << 0x00;
        answer.assign(ANSWER, 0);
        send(command, answer);
        const u16 sw = extractSW(answer);
        // Checked before raiseSW, so a no-match status on the last piece raises 0x6286; earlier
        // pieces go straight to raiseSW.
        if (last && noMatch(sw)) Raise(0x6286);
        raiseSW(sw);
    }
    return answer;
}

bytes CBioVuvizoduv::appletMoC(const bytes& fingerTemplate, u8 finger) {
    // The 7 covers the finger element 83 01 nn and the 81 82 header with its two length bytes.
    const std::size_t inner = fingerTemplate.size() + 7;
    // Both lengths travel in two bytes.
    if (inner > MAX_LONG_LENGTH) Raise(0x6B00);
    bytes data;
    CWipeGuard copy(data);
    data << TAG_TEMPLATE << TWO_LENGTH_BYTES;
    add_w(data, static_cast<u16>(inner));
    data << TAG_FINGER << 0x01 << finger << TAG_BIOMETRIC << TWO_LENGTH_BYTES;
    add_w(data, static_cast<u16>(fingerTemplate.size()));
    data << fingerTemplate;

    const bytes answer = sendInPieces(data, INS_VERIFY, P1_MATCH, 0x00);
    // The answer must hold the 20 result bytes plus SW1 SW2.
    if (answer.size() < MATCH_RESULT + 2) Raise(0x6281);
    return bytes(answer.begin(), answer.begin() + MATCH_RESULT);
}

void CBioVuvizoduv::enrollTemplate(const bytes& fingerTemplate, const bytes& publicData,
                                   u8 finger) {
    // Built first: a template too long for its length field sends nothing.
    TagValue enrolment(TAG_TEMPLATE, bytes());
    enrolment.Append(TagValue(TAG_BIOMETRIC, fingerTemplate));
    enrolment.Append(TagValue(TAG_PUBLIC, publicData));
    enrolment.Append(TagValue(TAG_FINGER, finger));
    // sizeof counts the terminating zero, so the name goes out with a trailing 00.
    enrolment.Append(TagValue(TAG_ALGORITHM, bytes(ALGORITHM, ALGORITHM + sizeof ALGORITHM)));
    bytes data = enrolment.Format();
    CWipeGuard copy(data);

    // Opens the enrolment; the card's verdict comes with the template.
    bytes opened(ANSWER, 0);
    send(ENROLMENT_START, opened);
    // The last piece goes with CLA 80; the answer sendInPieces returns is not used.
    sendInPieces(data, INS_UPDATE, 0x00, 0x80);
}

void CBioVuvizoduv::eraseTemplate(u8 finger) {
    TagValue erasure(TAG_TEMPLATE, bytes());
    // The finger goes under tag 0xEA inside a 62 template, sent as a one-byte-length field.
    erasure.Append(TagValue(static_cast<u8>(TAG_FINGERS), finger));
    bytes command;
    command << 0x80 << INS_UPDATE << 0x00 << 0x00;
    add_1(command, erasure.Format());
    bytes answer(ANSWER, 0);
    send(command, answer);
    checkSW(answer);
}

void CBioVuvizoduv::loginByTicket(const bytes& ticketText) {
    QvAuthTicket ticket;
    QvAuthHelper::decode_ticket(ticketText, ticket);

    bytes answer(CHALLENGE_ANSWER, 0);
    send(GET_CHALLENGE, answer);
    checkSW(answer);
    bytes challenge = challengeOf(answer);

    // The key is the 16 bytes after the 4-byte credential id.
    bytes key(ticket.bioCredential + CREDENTIAL_ID, ticket.bioCredential + CREDENTIAL_ID + KEY_SIZE);
    bytes cryptogram(BLOCK, 0);
    bytes command;
    CWipeGuard secrets(challenge, key, cryptogram, command);
    // Enciphers the challenge into the 8-byte cryptogram with the 16-byte key.
    crypto_halvik_des3cbc_enc(challenge.data(), challenge.size(), key.data(), key.size(),
                              cryptogram.data(), cryptogram.size());

    // Fetched before the select, so the card's challenge stands for this login alone; the
    // select goes through the applet's biometric facet, which is this one.
    applet()->bio()->select(m_path);

    // Lc 0x0C is the 4-byte credential id plus the 8-byte cryptogram.
    command << 0x00 << INS_VERIFY << P1_TICKET << 0x00 << 0x0C;
    command << bytes(ticket.bioCredential, ticket.bioCredential + CREDENTIAL_ID) << cryptogram;
    bytes result(ANSWER, 0);
    send(command, result);
    checkSW(result);
}

}  // namespace libapdu

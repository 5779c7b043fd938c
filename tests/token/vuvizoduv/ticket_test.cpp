// Authentication tickets: what the recogniser takes for a ticket and what the reader copies
// out of one, against tickets made by an issuer that shares no code with the library.
#include <gtest/gtest.h>

#include <string>

#include "appbio/qv_auth_ticket.h"
#include "cards/vuvizoduv_ticket.h"
#include "pin_fixture.h"
#include "support/hex.h"

using namespace libapdu;
using simcards::TicketContents;
using testing_support::bytesOf;
using testing_support::hex;

namespace {

TicketContents both() {
    TicketContents t;
    t.authType = 0x25;
    t.credential = vuvtest::credential();
    t.pin = u"1234";
    return t;
}

// A decoded ticket whose element is `body` behind a digest that matches it.
std::string sealed(const bytes& body) { return simcards::base64Text(simcards::sealTicket(body)); }

bytes element(u8 tag, const bytes& value) {
    bytes out = {tag, static_cast<u8>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

TEST(VuvizoduvTicket, TheIssuedShape) {
    const std::string text = simcards::issueTicket(both());
    // 155 bytes: a digest, the element's tag and length, and the 129-byte record.
    EXPECT_EQ(text.size(), 208u);
    EXPECT_EQ(text.find('='), 207u);
    EXPECT_EQ(QvAuthTicket::SIZE, 129u);
    EXPECT_TRUE(QvAuthHelper::is_bio_ticket(bytesOf(text)));

    QvAuthTicket ticket;
    QvAuthHelper::decode_ticket(bytesOf(text), ticket);
    EXPECT_EQ(ticket.authType, 0x25);
    EXPECT_EQ(bytes(ticket.bioCredential, ticket.bioCredential + 20), vuvtest::credential());
    EXPECT_EQ(std::wstring(ticket.pinText), L"1234");
    EXPECT_EQ(ticket.trailer[0], 0xA0);
    EXPECT_EQ(ticket.record(), simcards::ticketRecord(both()));
}

TEST(VuvizoduvTicket, OnlyExactlyTwoHundredAndEightCharacters) {
    const std::string text = simcards::issueTicket(both());
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(text.substr(0, 207))));
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(text + "=")));
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(text + "A")));
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytes()));
}

TEST(VuvizoduvTicket, AnyChangedByteMakesAnOrdinaryPin) {
    const bytes decoded = simcards::sealTicket(element(0x01, simcards::ticketRecord(both())));
    // In the digest, in the element's header, in the record, in the trailer.
    for (std::size_t at : {0u, 23u, 24u, 25u, 26u, 100u, 154u}) {
        bytes damaged = decoded;
        damaged[at] ^= 0x01;
        EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(simcards::base64Text(damaged)))) << at;
    }
}

TEST(VuvizoduvTicket, PinsThatLookLikeBase64) {
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(std::string(208, '7'))));
    // Nothing decodes in front of a character outside the alphabet.
    std::string text = simcards::issueTicket(both());
    text[0] = '!';
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(text)));
}

TEST(VuvizoduvTicket, TheElementMustHoldTheWholeRecord) {
    // Digests that match, over an element one byte short and one byte long.
    bytes shortRecord = simcards::ticketRecord(both());
    shortRecord.pop_back();
    bytes body = element(0x01, shortRecord);
    body.push_back(0x00);
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(sealed(body))));

    bytes longRecord = simcards::ticketRecord(both());
    longRecord.push_back(0x00);
    const std::string longer = sealed(element(0x01, longRecord));
    ASSERT_EQ(longer.size(), 208u);
    EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(longer)));
}

TEST(VuvizoduvTicket, AMatchingDigestWithoutElementOneLetsTheReadersFailurePass) {
    const bytes record = simcards::ticketRecord(both());
    // Another tag; a filler byte in front; an element 01 whose header the decoding cuts.
    bytes filler = {0x00};
    filler.insert(filler.end(), record.begin(), record.end() - 1);
    filler.insert(filler.end(), {0x00, 0x00});
    bytes cutHeader = element(0x02, bytes(127, 0x33));
    cutHeader.insert(cutHeader.end(), {0x01, 0xFF});
    for (const bytes& body : {element(0x02, record), filler, cutHeader}) {
        const std::string text = sealed(body);
        ASSERT_EQ(text.size(), 208u);
        EXPECT_THROW(QvAuthHelper::is_bio_ticket(bytesOf(text)), int);
        QvAuthTicket ticket;
        EXPECT_THROW(QvAuthHelper::decode_ticket(bytesOf(text), ticket), int);
    }
}

// An element 01 that claims more bytes than the decoding holds is no ticket, and the reader
// copies what the decoding holds of it, never a byte beyond.
TEST(VuvizoduvTicket, AnElementLongerThanTheDecodingIsNoTicket) {
    const bytes record = simcards::ticketRecord(both());
    // The record whole, claimed 254 bytes long.
    bytes claimsMore = element(0x01, record);
    claimsMore[1] = 0xFE;
    // The record's size claimed, in either length form, behind another element that leaves
    // room for only part of it.
    bytes shortForm = element(0x02, hex("AA BB"));
    shortForm.insert(shortForm.end(), {0x01, 0x81});
    shortForm.insert(shortForm.end(), record.begin(), record.begin() + 125);
    bytes longForm = element(0x02, {});
    longForm.insert(longForm.end(), {0x01, 0xFF, 0x00, 0x81});
    longForm.insert(longForm.end(), record.begin(), record.begin() + 125);
    const struct {
        const char* what;
        bytes body;
        std::size_t present;
    } cases[] = {
        {"254 claimed", claimsMore, record.size()},
        {"short length form", shortForm, 125},
        {"long length form", longForm, 125},
    };
    for (const auto& c : cases) {
        const std::string text = sealed(c.body);
        ASSERT_EQ(text.size(), 208u) << c.what;
        EXPECT_FALSE(QvAuthHelper::is_bio_ticket(bytesOf(text))) << c.what;

        QvAuthTicket ticket;
        ticket.setRecord(bytes(QvAuthTicket::SIZE, 0x77));
        QvAuthHelper::decode_ticket(bytesOf(text), ticket);
        bytes expected(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(c.present));
        expected.resize(QvAuthTicket::SIZE, 0x77);
        EXPECT_EQ(ticket.record(), expected) << c.what;
    }
}

TEST(VuvizoduvTicket, TheLoginTypeIsLittleEndian) {
    bytes record = simcards::ticketRecord(both());
    record[0] = 0x23;
    record[1] = record[2] = record[3] = 0x00;
    QvAuthTicket ticket;
    QvAuthHelper::decode_ticket(bytesOf(sealed(element(0x01, record))), ticket);
    EXPECT_EQ(ticket.authType, 0x23);
    record[0] = 0x00;
    record[3] = 0x23;
    QvAuthHelper::decode_ticket(bytesOf(sealed(element(0x01, record))), ticket);
    EXPECT_EQ(ticket.authType, 0x23000000);
}

TEST(VuvizoduvTicket, ThirtyCharactersFillThePin) {
    TicketContents t = both();
    t.pin = u"\u0416123456789012345678901234567890";
    t.pin.resize(30);
    QvAuthTicket ticket;
    QvAuthHelper::decode_ticket(bytesOf(simcards::issueTicket(t)), ticket);
    EXPECT_EQ(ticket.pinText[0], 0x0416);
    EXPECT_EQ(ticket.pinText[29], L'9');
    EXPECT_FALSE(ticket.pinText[29] == 0);
}

TEST(VuvizoduvTicket, TheReaderCopiesOnlyWhatTheElementHolds) {
    QvAuthTicket ticket;
    ticket.authType = 0x7F;
    ticket.trailer[44] = 0x77;
    // Neither the length of the text nor the digest is the reader's concern.
    bytes body = element(0x01, hex("23 00 00 00 C1 C2"));
    bytes decoded = hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    decoded.insert(decoded.end(), body.begin(), body.end());
    QvAuthHelper::decode_ticket(bytesOf(simcards::base64Text(decoded)), ticket);
    EXPECT_EQ(ticket.authType, 0x23);
    EXPECT_EQ(ticket.bioCredential[0], 0xC1);
    EXPECT_EQ(ticket.bioCredential[1], 0xC2);
    EXPECT_EQ(ticket.bioCredential[2], 0x00);
    EXPECT_EQ(ticket.trailer[44], 0x77);
}

TEST(VuvizoduvTicket, TextsThatDecodeToNothingBehindTheDigest) {
    for (const std::string& text : {std::string(), std::string("QUJD"), std::string(32, 'A')}) {
        QvAuthTicket ticket;
        EXPECT_THROW(QvAuthHelper::decode_ticket(bytesOf(text), ticket), int) << text;
    }
}

TEST(VuvizoduvTicket, TheRecordReadsBackAsItWasWritten) {
    QvAuthTicket ticket;
    const bytes record = simcards::ticketRecord(both());
    ticket.setRecord(record);
    EXPECT_EQ(ticket.record(), record);
}

}  // namespace

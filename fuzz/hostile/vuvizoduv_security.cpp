// The Vuvizoduv family's own PIN and biometric operations on the hostile card (the common PIN
// operations reach the login type in the private directory's attributes, the FCP and status
// records of PIN objects, challenges and PIN changes under secure messaging): logins with
// tickets whose digest matches (so that the card's answers to the ticket login are reached),
// the external login, the finger list, public data, match on card and enrolment in pieces.
#include <string>

#include "hostile.h"
#include "libapdu.helper.h"
#include "crypto_sm.h"

namespace {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

const u16 VUVIZODUV = 0x2101;
// Past what one-byte lengths carry.
const std::size_t MAX_SECRET = 300;
const std::size_t MAX_TEMPLATE = 700;
const std::size_t RECORD = 129;
const u8 LOGIN_TYPES[] = {0x20, 0x23, 0x24, 0x25};

// A ticket the recogniser takes: the record from the input under one of the login types.
bytes ticketFrom(hostile::Input& in) {
    bytes body = {0x01, static_cast<u8>(RECORD)};
    bytes record = in.take(RECORD);
    record.resize(RECORD, 0x00);
    record[0] = LOGIN_TYPES[in.choose(sizeof LOGIN_TYPES)];
    record[1] = record[2] = record[3] = 0x00;
    body.insert(body.end(), record.begin(), record.end());
    bytes sealed(24, 0);
    libapdu::crypto_halvik_md5_24(body.data(), body.size(), nullptr, 0, sealed.data(), sealed.size());
    sealed.insert(sealed.end(), body.begin(), body.end());
    const std::string text = libapdu::base64_encode(sealed);
    return bytes(text.begin(), text.end());
}

void pinPaths(hostile::Session& s) {
    s.token.pin()->pathUser();
    s.token.pin()->pathAdmin();
    s.token.pin()->pathGlobal();
}

void pinTicket(hostile::Session& s) { s.token.pin()->login(ticketFrom(s.input)); }

void pinExternal(hostile::Session& s) { s.token.pin()->externalLogin(s.input.chunk(MAX_SECRET)); }

void bioSelect(hostile::Session& s) { s.token.bio()->select(hostile::pinPathFrom(s)); }

void bioLoginType(hostile::Session& s) { s.token.bio()->loginType(); }

void bioFingers(hostile::Session& s) { s.token.bio()->getEnrolledFingers(); }

void bioPublicData(hostile::Session& s) { s.token.bio()->readPublicBioData(s.input.byte()); }

void bioMatch(hostile::Session& s) {
    const bytes fingerTemplate(s.input.word() % MAX_TEMPLATE, 0x3C);
    s.token.bio()->appletMoC(fingerTemplate, s.input.byte());
}

void bioEnrol(hostile::Session& s) {
    const bytes fingerTemplate(s.input.word() % MAX_TEMPLATE, 0x3C);
    const bytes publicData = s.input.chunk(MAX_SECRET);
    s.token.bio()->enrollTemplate(fingerTemplate, publicData, s.input.byte());
}

void bioErase(hostile::Session& s) { s.token.bio()->eraseTemplate(s.input.byte()); }

void bioTicket(hostile::Session& s) { s.token.bio()->loginByTicket(ticketFrom(s.input)); }

const hostile::Registration registrations[] = {
    {VUVIZODUV, "vuvizoduv_bio_enrol", bioEnrol},
    {VUVIZODUV, "vuvizoduv_bio_erase", bioErase},
    {VUVIZODUV, "vuvizoduv_bio_fingers", bioFingers},
    {VUVIZODUV, "vuvizoduv_bio_login_type", bioLoginType},
    {VUVIZODUV, "vuvizoduv_bio_match", bioMatch},
    {VUVIZODUV, "vuvizoduv_bio_public_data", bioPublicData},
    {VUVIZODUV, "vuvizoduv_bio_select", bioSelect},
    {VUVIZODUV, "vuvizoduv_bio_ticket", bioTicket},
    {VUVIZODUV, "vuvizoduv_pin_external", pinExternal},
    {VUVIZODUV, "vuvizoduv_pin_paths", pinPaths},
    {VUVIZODUV, "vuvizoduv_pin_ticket", pinTicket},
};

}  // namespace

// The Vuvizoduv family's PIN and biometric operations on the hostile card: the login type in
// the private directory's attributes, the FCP and status records of PIN objects, challenges,
// logins with PINs and with tickets whose digest matches (so that the card's answers to the
// ticket login are reached), PIN changes under secure messaging, the finger list, public data,
// match on card and enrolment in pieces.
#include <string>

#include "hostile.h"
#include "libapdu.helper.h"
#include "crypto_sm.h"

namespace {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 VUVIZODUV = 0x2101;
// Past what one-byte lengths carry.
const std::size_t MAX_SECRET = 300;
const std::size_t MAX_TEMPLATE = 700;
const std::size_t RECORD = 129;
const u8 LOGIN_TYPES[] = {0x20, 0x23, 0x24, 0x25};

path pinPath(hostile::Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    switch (s.input.choose(5)) {
        case 0:
            return pin.pathUser();
        case 1:
            return pin.pathAdmin();
        case 2:
            return pin.pathGlobal();
        case 3:
            return path();
    }
    return path{0x3F00, s.input.word()};
}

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

void pinSelect(hostile::Session& s) { s.token.pin()->select(pinPath(s)); }

void pinLogin(hostile::Session& s) { s.token.pin()->login(s.input.chunk(MAX_SECRET)); }

void pinTicket(hostile::Session& s) { s.token.pin()->login(ticketFrom(s.input)); }

void pinExternal(hostile::Session& s) { s.token.pin()->externalLogin(s.input.chunk(MAX_SECRET)); }

void pinLogout(hostile::Session& s) { s.token.pin()->logout(); }

void pinInfo(hostile::Session& s) { s.token.pin()->info(); }

void pinChallenge(hostile::Session& s) { s.token.pin()->challengeGet(); }

void pinChange(hostile::Session& s) { s.token.pin()->change(s.input.chunk(MAX_SECRET)); }

void pinUnblock(hostile::Session& s) { s.token.pin()->unblock(s.input.chunk(MAX_SECRET)); }

void bioSelect(hostile::Session& s) { s.token.bio()->select(pinPath(s)); }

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
    {VUVIZODUV, "vuvizoduv_pin_challenge", pinChallenge},
    {VUVIZODUV, "vuvizoduv_pin_change", pinChange},
    {VUVIZODUV, "vuvizoduv_pin_external", pinExternal},
    {VUVIZODUV, "vuvizoduv_pin_info", pinInfo},
    {VUVIZODUV, "vuvizoduv_pin_login", pinLogin},
    {VUVIZODUV, "vuvizoduv_pin_logout", pinLogout},
    {VUVIZODUV, "vuvizoduv_pin_paths", pinPaths},
    {VUVIZODUV, "vuvizoduv_pin_select", pinSelect},
    {VUVIZODUV, "vuvizoduv_pin_ticket", pinTicket},
    {VUVIZODUV, "vuvizoduv_pin_unblock", pinUnblock},
};

}  // namespace

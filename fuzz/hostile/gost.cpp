// Gost and Gost2 tokens on the hostile card: their common operations (the file system alone
// and as the provider's container walk, the PIN, the label and the token information), and on
// Gost2 every information record and the secure-session commands.
#include "appinfo/info_gost2.h"
#include "hostile.h"

namespace {

using hostile::Family;
using hostile::Session;
using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

const u16 GOST = 0x2202;
const u16 GOST2 = 0x2206;

Family gost() {
    Family f;
    f.groups = Family::ALL & ~Family::KEYS;
    // Identifiers the provider uses, and the reserved ones.
    f.fids = {0x3F00, 0xE00E, 0x0B00, 0xC001, 0xF001, 0xF002, 0xF003,
              0xF004, 0xF005, 0xF006, 0xF007, 0x0000, 0xFFFF, 0x3FFF};
    f.fileTypes = {1, 2, 4, 0};
    f.accessRights = {0, 2};
    f.largestFile = 0x4FFF;
    f.largestTransfer = 0x1000;
    f.longestPin = 40;
    f.longestLabel = 0x120;
    f.mostRandom = 0x1FF;
    return f;
}

libapdu::CInfoGost2& gost2Info(Session& s) {
    libapdu::CInfoGost2* info = dynamic_cast<libapdu::CInfoGost2*>(s.token.info());
    if (!info) libapdu::Raise(0xFACE);
    return *info;
}

void informationRecord(Session& s) { gost2Info(s).get_info(s.input.byte()); }
void smSupport(Session& s) { s.token.info()->isMorvaneSMSupport(); }
void smInfo(Session& s) { s.token.info()->getMorvaneSMInfo(s.input.byte() % 6); }

void smInfoSet(Session& s) {
    const bytes a = s.input.chunk(5), c = s.input.chunk(17), d = s.input.chunk(65);
    const u8 b = s.input.byte() % 4;
    s.token.info()->setMorvaneSMInfo(a, b, c, d, s.input.byte() % 5);
}

void sessionSetUp(Session& s) {
    libapdu::IAppSession& session = *s.token.session();
    if (s.input.flag()) {
        // Read before the slot, whichever order the compiler gives a call's arguments.
        const bytes peer = s.input.chunk(65);
        session.startSetMorvaneSM(peer, s.input.byte() % 6);
    } else {
        session.finishSetMorvaneSM(s.input.chunk(33));
    }
}

void sessionStatus(Session& s) {
    libapdu::IAppSession& session = *s.token.session();
    if (s.input.flag())
        session.getStatusSM();
    else
        session.setStatusSM(static_cast<u8>(s.input.byte() % 4));
}

void sessionMode(Session& s) {
    libapdu::IAppSession& session = *s.token.session();
    switch (s.input.choose(5)) {
        case 0:
            session.setStrictSession(s.input.chunk(0x100));
            break;
        case 1:
            session.setStandartSession(s.input.chunk(0x100));
            break;
        case 2:
            session.setLimitedSession();
            break;
        case 3:
            session.setOfflineSession();
            break;
        default:
            session.endSession();
    }
}

const hostile::Common GOST_COMMON(GOST, "gost", gost);
const hostile::Common GOST2_COMMON(GOST2, "gost", gost);

const hostile::Registration registrations[] = {
    {GOST2, "gost2_information_record", informationRecord},
    {GOST2, "gost2_information_sm_support", smSupport},
    {GOST2, "gost2_information_sm_slot", smInfo},
    {GOST2, "gost2_information_sm_set", smInfoSet},
    {GOST2, "gost2_session_set_up", sessionSetUp},
    {GOST2, "gost2_session_status", sessionStatus},
    {GOST2, "gost2_session_mode", sessionMode},
};

}  // namespace

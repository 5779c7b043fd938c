// Operations of Gost and Gost2 tokens on the hostile card: the file system (the provider's
// container walk and each operation alone), the PIN, the label and the token information;
// on Gost2 also every information record and the secure-session commands.
#include "appinfo/info_gost2.h"
#include "hostile.h"
#include "libapdu.helper.h"

namespace {

using hostile::Session;
using libapdu::bytes;
using libapdu::CFileInfo;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 GOST = 0x2202;
const u16 GOST2 = 0x2206;

// Identifiers the provider uses, the reserved ones, and whatever the input says.
u16 fid(hostile::Input& input) {
    static const u16 KNOWN[] = {0x3F00, 0xE00E, 0x0B00, 0xC001, 0xF001, 0xF002, 0xF003,
                                0xF004, 0xF005, 0xF006, 0xF007, 0x0000, 0xFFFF, 0x3FFF};
    const std::size_t choice = input.choose(sizeof KNOWN / sizeof KNOWN[0] + 1);
    return choice < sizeof KNOWN / sizeof KNOWN[0] ? KNOWN[choice] : input.word();
}

path somePath(hostile::Input& input) {
    path p;
    for (std::size_t n = input.choose(6); n > 0; --n) p.push_back(fid(input));
    return p;
}

CFileInfo someInfo(hostile::Input& input) {
    static const u8 TYPES[] = {1, 2, 4, 0};
    const u8 type = TYPES[input.choose(4)];
    return CFileInfo(type, static_cast<u16>(input.word() % 0x5000), input.flag() ? 2 : 0,
                     input.flag() ? 2 : 0);
}

void select(Session& s) { s.token.fs()->select(somePath(s.input)); }
void create(Session& s) { s.token.fs()->create(fid(s.input), someInfo(s.input)); }
void remove(Session& s) { s.token.fs()->remove(); }
void list(Session& s) { s.token.fs()->list(static_cast<u8>(s.input.choose(4))); }
void info(Session& s) { s.token.fs()->info(); }

void read(Session& s) {
    bytes buffer(s.token.fs()->info().size);
    s.token.fs()->read(buffer, s.input.flag() ? s.input.word() : 0);
}

void write(Session& s) {
    const u16 offset = s.input.flag() ? s.input.word() : 0;
    s.token.fs()->write(s.input.chunk(0x1000), offset);
}

// The bridge's storeFile and readFile on a container, then its removal.
void containerWalk(Session& s) {
    const libapdu::CAdapter adapter = libapdu::TokenToAdapter(&s.token);
    path container = {0xE00E, 0x0B00, fid(s.input)};
    libapdu::FileCreatePath(adapter, container, libapdu::FileMakeDirInfo(adapter));
    path file = container;
    file.push_back(fid(s.input));
    const bytes data = s.input.chunk(0x1000);
    libapdu::FileCreateAndWrite(adapter, file,
                                libapdu::FileMakeFileInfo(adapter, static_cast<u16>(data.size()),
                                                          s.input.flag()),
                                data);
    s.token.fs()->select(file);
    libapdu::FileRead(adapter);
    libapdu::FileDeletePath(adapter, container);
}

void pinSelect(Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    switch (s.input.choose(3)) {
        case 0:
            pin.select(pin.pathUser());
            break;
        case 1:
            pin.select(pin.pathAdmin());
            break;
        default:
            pin.select(somePath(s.input));
    }
    pin.info();
}

void pinLogin(Session& s) { s.token.pin()->login(s.input.chunk(40)); }
void pinChange(Session& s) { s.token.pin()->change(s.input.chunk(40)); }
void pinLogout(Session& s) { s.token.pin()->logout(); }

void labelRead(Session& s) { s.token.label()->read(); }
void labelWrite(Session& s) { s.token.label()->write(s.input.chunk(0x120)); }

void tokenId(Session& s) { s.token.info()->id(2); }
void version(Session& s) { s.token.info()->version(s.input.byte()); }
void memoryFree(Session& s) { s.token.info()->memoryFree(); }
void random(Session& s) { s.token.info()->rnd(s.input.word() % 0x200); }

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
    s.token.info()->setMorvaneSMInfo(a, s.input.byte() % 4, c, d, s.input.byte() % 5);
}

void sessionSetUp(Session& s) {
    libapdu::IAppSession& session = *s.token.session();
    if (s.input.flag())
        session.startSetMorvaneSM(s.input.chunk(65), s.input.byte() % 6);
    else
        session.finishSetMorvaneSM(s.input.chunk(33));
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

struct Both {
    Both(const char* name, hostile::Operation operation)
        : gost(GOST, name, operation), gost2(GOST2, name, operation) {}
    hostile::Registration gost;
    hostile::Registration gost2;
};

const Both SELECT("fs select", select);
const Both CREATE("fs create", create);
const Both REMOVE("fs remove", remove);
const Both LIST("fs list", list);
const Both INFO("fs info", info);
const Both READ("fs read", read);
const Both WRITE("fs write", write);
const Both WALK("container walk", containerWalk);
const Both PIN_SELECT("pin select", pinSelect);
const Both PIN_LOGIN("pin login", pinLogin);
const Both PIN_CHANGE("pin change", pinChange);
const Both PIN_LOGOUT("pin logout", pinLogout);
const Both LABEL_READ("label read", labelRead);
const Both LABEL_WRITE("label write", labelWrite);
const Both TOKEN_ID("information id", tokenId);
const Both VERSION("information version", version);
const Both MEMORY_FREE("information free memory", memoryFree);
const Both RANDOM("information random", random);

const hostile::Registration RECORD(GOST2, "information record", informationRecord);
const hostile::Registration SM_SUPPORT(GOST2, "information sm support", smSupport);
const hostile::Registration SM_INFO(GOST2, "information sm slot", smInfo);
const hostile::Registration SM_INFO_SET(GOST2, "information sm set", smInfoSet);
const hostile::Registration SESSION_SET_UP(GOST2, "session set-up", sessionSetUp);
const hostile::Registration SESSION_STATUS(GOST2, "session status", sessionStatus);
const hostile::Registration SESSION_MODE(GOST2, "session mode", sessionMode);

}  // namespace

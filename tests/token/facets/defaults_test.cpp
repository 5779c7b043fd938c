// Every operation a family does not override answers 0xFACE, on the shared stubs and on
// plain facet objects alike.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libapdu.internal.h"
#include "support/raised.h"

using namespace libapdu;
using testing_support::raised;

namespace {

// A call paired with a name, so that a failing expectation says which operation returned or raised
// another code.
struct Operation {
    std::string name;
    std::function<void()> call;
};

// raised runs the call and gives the code of what it threw, or NO_ERROR when it returned, so a
// call that returns also fails here; an empty list checks nothing.
void expectAllUnsupported(const std::vector<Operation>& operations) {
    for (const Operation& op : operations)
        EXPECT_EQ(raised(op.call), 0xFACE) << op.name;
}

// The lambdas capture fs by reference, so the calls hold only while the facet lives; each test
// runs them within the same statement. The arguments only need to reach the default bodies, so
// their values are arbitrary.
std::vector<Operation> fsOperations(IAppFS& fs) {
    // Outlives the returned calls.
    static bytes buffer(4);
    // The buffer that read gets is the static above, so it is still there when the returned lambda
    // runs later.
    return {
        {"select", [&] { fs.select(path{0x3F00}); }},
        {"selectByName", [&] { fs.selectByName(path{0x3F00}); }},
        {"selectByFID", [&] { fs.selectByFID(0x1001); }},
        {"create", [&] { fs.create(0x1001, CFileInfo(1, 16, 0, 0)); }},
        {"resize", [&] { fs.resize(32); }},
        {"remove", [&] { fs.remove(); }},
        {"info", [&] { fs.info(); }},
        {"list", [&] { fs.list(1); }},
        {"read", [&] { fs.read(buffer, 0); }},
        {"write", [&] { fs.write(bytes{1, 2}, 0); }},
    };
}

// The same for the PIN facet: even the path getters such as pathUser must raise rather than hand
// back a path.
std::vector<Operation> pinOperations(IAppPin& pin) {
    return {
        {"select", [&] { pin.select(path{0x3F00, 0x0001}); }},
        {"login", [&] { pin.login(bytes{'1', '2', '3', '4'}); }},
        {"externalLogin", [&] { pin.externalLogin(bytes{0x01}); }},
        {"change", [&] { pin.change(bytes{'5', '6'}); }},
        {"unblock", [&] { pin.unblock(bytes{'7'}); }},
        {"logout", [&] { pin.logout(); }},
        {"info", [&] { pin.info(); }},
        {"pathUser", [&] { pin.pathUser(); }},
        {"pathAdmin", [&] { pin.pathAdmin(); }},
        {"pathGlobal", [&] { pin.pathGlobal(); }},
        {"challengeGet", [&] { pin.challengeGet(); }},
        {"encoding", [&] { pin.encoding(); }},
    };
}

// Every information query is expected to raise, including those that take no argument.
std::vector<Operation> infoOperations(IAppInfo& info) {
    return {
        {"rnd", [&] { info.rnd(8); }},
        {"isFips", [&] { info.isFips(); }},
        {"version", [&] { info.version(0); }},
        {"id", [&] { info.id(2); }},
        {"color", [&] { info.color(); }},
        {"memoryFree", [&] { info.memoryFree(); }},
        {"memoryTotal", [&] { info.memoryTotal(); }},
        {"value", [&] { info.value(1); }},
        {"isMorvaneSMSupport", [&] { info.isMorvaneSMSupport(); }},
        {"getMorvaneSMInfo", [&] { info.getMorvaneSMInfo(0); }},
        {"setMorvaneSMInfo", [&] { info.setMorvaneSMInfo(bytes{1}, 0, bytes{2}, bytes{3}, 1); }},
    };
}

// The label facet has only three operations, and the test expects each to raise.
std::vector<Operation> labelOperations(IAppLabel& label) {
    return {
        {"read", [&] { label.read(); }},
        {"write", [&] { label.write(bytes{'a'}); }},
        {"encoding", [&] { label.encoding(); }},
    };
}

std::vector<Operation> cryptoOperations(IAppCrypto& crypto) {
    // Named u8 constants give these calls byte-sized arguments; being static, the lambdas use them
    // without capturing and they stay valid after the function returns.
    static const u8 one = 1;
    static const u8 two = 2;
    return {
        {"select", [&] { crypto.select(path{0x3F00}); }},
        {"create", [&] { crypto.create(0x0101, CCryptoInfo()); }},
        {"remove", [&] { crypto.remove(); }},
        {"info", [&] { crypto.info(); }},
        {"list", [&] { crypto.list(0); }},
        {"encrypt", [&] { crypto.encrypt(bytes{1}); }},
        {"decrypt", [&] { crypto.decrypt(bytes{1}); }},
        {"genKeyPair", [&] { crypto.genKeyPair(one, true); }},
        {"removeKeyPair", [&] { crypto.removeKeyPair(one, 2); }},
        {"getPublicKey", [&] { crypto.getPublicKey(one, two); }},
        {"getListCryptObjects", [&] { crypto.getListCryptObjects(one, two); }},
        {"startHash", [&] { crypto.startHash(one); }},
        {"continueHash", [&] { crypto.continueHash(bytes{1}); }},
        {"finishHash", [&] { crypto.finishHash(); }},
        {"signUseHashData", [&] { crypto.signUseHashData(one, bytes{1}, bytes{2}); }},
        {"genAgreementKey", [&] { crypto.genAgreementKey(bytes{1}, bytes{2}, one, two, false); }},
        {"provider", [&] { crypto.provider(0x0001); }},
    };
}

}  // namespace

// Each stub is a static object of its interface shared by all users, so it must refuse every
// operation, not just some.
TEST(FacetStubs, FileSystemStubSupportsNothing) {
    expectAllUnsupported(fsOperations(IAppFS::stub));
}

TEST(FacetStubs, PinStubSupportsNothing) {
    expectAllUnsupported(pinOperations(IAppPin::stub));
}

TEST(FacetStubs, InfoStubSupportsNothing) {
    expectAllUnsupported(infoOperations(IAppInfo::stub));
}

TEST(FacetStubs, LabelStubSupportsNothing) {
    expectAllUnsupported(labelOperations(IAppLabel::stub));
}

TEST(FacetStubs, CryptoStubSupportsNothing) {
    expectAllUnsupported(cryptoOperations(IAppCrypto::stub));
}

// Default-constructed base objects, not only the shared stubs, raise for every operation, so the
// refusing bodies are the interfaces' own defaults.
TEST(FacetDefaults, PlainFacetObjectsSupportNothing) {
    IAppFS fs;
    IAppPin pin;
    IAppInfo info;
    IAppLabel label;
    IAppCrypto crypto;
    expectAllUnsupported(fsOperations(fs));
    expectAllUnsupported(pinOperations(pin));
    expectAllUnsupported(infoOperations(info));
    expectAllUnsupported(labelOperations(label));
    expectAllUnsupported(cryptoOperations(crypto));
}

// These three facets have no listing helper, so their operations are given inline; status is a
// named u8 for setStatusSM, and answer is the out parameter of sm and chain.
TEST(FacetDefaults, SessionBioAndPackingSupportNothing) {
    IAppSession session;
    IAppBio bio;
    IAppPack pack;
    const u8 status = 1;
    bytes answer;
    // The names only label failures; "bio select" keeps the bio facet's select apart from the
    // others in messages.
    expectAllUnsupported({
        {"startSetMorvaneSM", [&] { session.startSetMorvaneSM(bytes{1}, 0); }},
        {"finishSetMorvaneSM", [&] { session.finishSetMorvaneSM(bytes{1}); }},
        {"getStatusSM", [&] { session.getStatusSM(); }},
        {"setStatusSM", [&] { session.setStatusSM(status); }},
        {"setStrictSession", [&] { session.setStrictSession(bytes{1}); }},
        {"setStandartSession", [&] { session.setStandartSession(bytes{1}); }},
        {"setLimitedSession", [&] { session.setLimitedSession(); }},
        {"setOfflineSession", [&] { session.setOfflineSession(); }},
        {"endSession", [&] { session.endSession(); }},
        {"bio select", [&] { bio.select(path{0x3F00}); }},
        {"loginType", [&] { bio.loginType(); }},
        {"getEnrolledFingers", [&] { bio.getEnrolledFingers(); }},
        {"readPublicBioData", [&] { bio.readPublicBioData(1); }},
        {"appletMoC", [&] { bio.appletMoC(bytes{1}, 1); }},
        {"enrollTemplate", [&] { bio.enrollTemplate(bytes{1}, bytes{2}, 1); }},
        {"eraseTemplate", [&] { bio.eraseTemplate(1); }},
        {"loginByTicket", [&] { bio.loginByTicket(bytes{1}); }},
        {"sm", [&] { pack.sm(bytes{0x00, 0xA4, 0x00, 0x00}, answer); }},
        {"chain", [&] { pack.chain(bytes{0x00, 0xA4, 0x00, 0x00}, answer); }},
        {"keyGet", [&] { pack.keyGet(0); }},
        {"keyClear", [&] { pack.keyClear(); }},
        {"keySet", [&] { pack.keySet(0, bytes{1}); }},
        {"keySave", [&] { pack.keySave(); }},
        {"keyRestore", [&] { pack.keyRestore(); }},
    });
}

// Caught as CSCardException to reach m_file and m_line: the recorded file is the interface header,
// so the raise comes from the default body, and a positive line shows the line was filled in.
TEST(FacetDefaults, RaiseNamesTheInterfaceHeader) {
    try {
        IAppFS::stub.info();
        FAIL() << "the stub returned";
    } catch (const CSCardException& e) {
        EXPECT_EQ(e.code(), 0xFACE);
        EXPECT_NE(e.m_file.find("libapdu.h"), std::string::npos) << e.m_file;
        EXPECT_GT(e.m_line, 0u);
    }
}

// A default body raises before touching its arguments: read leaves the three bytes of buffer as
// they were, and sm leaves its out parameter holding its earlier two bytes.
TEST(FacetDefaults, DefaultBodiesLeaveTheirArgumentsAlone) {
    bytes buffer = {0x11, 0x22, 0x33};
    EXPECT_EQ(raised([&] { IAppFS::stub.read(buffer, 0); }), 0xFACE);
    EXPECT_EQ(buffer, (bytes{0x11, 0x22, 0x33}));

    bytes answer = {0x90, 0x00};
    IAppPack pack;
    EXPECT_EQ(raised([&] { pack.sm(bytes{0x00, 0xB0, 0x00, 0x00}, answer); }), 0xFACE);
    EXPECT_EQ(answer, (bytes{0x90, 0x00}));
}

namespace {

// A family PIN facet that offers verification and nothing else.
class LoginOnlyPin : public IAppPin {
public:
    // Overrides only login and keeps the last PIN, so the test can see that the override ran.
    void login(const bytes& pin) override { m_lastPin = pin; }
    bytes m_lastPin;
};

}  // namespace

// Calls go through a base reference: virtual dispatch reaches the override for login, while
// logout, pathUser and change still fall to the base defaults and raise.
TEST(FacetDefaults, UnoverriddenOperationsOfAFamilyFacetStayUnsupported) {
    LoginOnlyPin pin;
    IAppPin& facet = pin;
    EXPECT_EQ(raised([&] { facet.login(bytes{'1', '2'}); }), testing_support::NO_ERROR);
    EXPECT_EQ(pin.m_lastPin, (bytes{'1', '2'}));
    EXPECT_EQ(raised([&] { facet.logout(); }), 0xFACE);
    EXPECT_EQ(raised([&] { facet.pathUser(); }), 0xFACE);
    EXPECT_EQ(raised([&] { facet.change(bytes{'3'}); }), 0xFACE);
}

// EmptyPath is checked before and after calls on the shared stub, so a stub call that wrote into
// this static would show here.
TEST(FacetDefaults, EmptyPathStaysEmpty) {
    EXPECT_TRUE(IAppPin::EmptyPath.empty());
    // Using the stubs changes nothing.
    raised([] { IAppPin::stub.pathUser(); });
    // The codes are ignored; only the state of EmptyPath afterwards matters.
    raised([] { IAppPin::stub.select(path{0x3F00}); });
    EXPECT_TRUE(IAppPin::EmptyPath.empty());
}

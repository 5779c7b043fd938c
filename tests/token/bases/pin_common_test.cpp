// The PIN base: paths filled on first demand until a fill succeeds, and the FIPS answer asked
// at every call.
#include <gtest/gtest.h>

#include "apppin/pin_common.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// The fill sets the user path, may raise, then sets the admin path. fills counts every attempt,
// failed or not.
class FamilyPin : public CPinCommon {
public:
    explicit FamilyPin(IApplet* applet) : CPinCommon(applet) {}
    using CPinCommon::isFips;

    int fills = 0;
    bool failAfterUser = false;

protected:
    void NamesInitProc() override {
        ++fills;
        m_pathUser = {0x3F00, 0x0002};
        if (failAfterUser) Raise(0x6A82);
        m_pathAdmin = {0x3F00, 0x0001};
    }
};

class CountingInfo : public IAppInfo {
public:
    // Returns false, true, false and so on by call count, so a cached answer would show as two
    // equal results in a row.
    bool isFips() override { return ++calls % 2 == 0; }
    int calls = 0;
};

}  // namespace

// Three accessors, one fill. pathGlobal is empty because this fill never sets it.
TEST(PinCommonPaths, TheFirstAccessorFillsEveryPathOnce) {
    MemoryApplet applet;
    FamilyPin pin(&applet);
    EXPECT_EQ(pin.pathAdmin(), (path{0x3F00, 0x0001}));
    EXPECT_EQ(pin.pathUser(), (path{0x3F00, 0x0002}));
    EXPECT_TRUE(pin.pathGlobal().empty());
    EXPECT_EQ(pin.fills, 1);
    // The reference stays valid for the facet's life.
    const path& user = pin.pathUser();
    pin.pathAdmin();
    EXPECT_EQ(&user, &pin.pathUser());
}

// Each failing fill raises to the caller and is attempted again by the next accessor. Two failures
// make fills 2, the successful third makes it 3, and later accessors add none.
TEST(PinCommonPaths, AFillThatFailsKeepsNothingAndIsTriedAgain) {
    MemoryApplet applet;
    FamilyPin pin(&applet);
    pin.failAfterUser = true;
    EXPECT_EQ(raised([&] { pin.pathAdmin(); }), 0x6A82);
    EXPECT_EQ(raised([&] { pin.pathUser(); }), 0x6A82);
    EXPECT_EQ(pin.fills, 2);
    // Once the fill goes through, every path is there and no fill follows.
    pin.failAfterUser = false;
    EXPECT_EQ(pin.pathAdmin(), (path{0x3F00, 0x0001}));
    EXPECT_EQ(pin.pathUser(), (path{0x3F00, 0x0002}));
    EXPECT_EQ(pin.fills, 3);
}

// Each operation this family does not override raises 0xFACE through the interface.
TEST(PinCommonDefaults, OperationsAFamilyDoesNotOfferStayUnsupported) {
    MemoryApplet applet;
    FamilyPin pin(&applet);
    IAppPin& facet = pin;
    EXPECT_EQ(raised([&] { facet.externalLogin(bytes{1}); }), 0xFACE);
    EXPECT_EQ(raised([&] { facet.unblock(bytes{1}); }), 0xFACE);
    EXPECT_EQ(raised([&] { facet.challengeGet(); }), 0xFACE);
    EXPECT_EQ(raised([&] { facet.encoding(); }), 0xFACE);
}

namespace {
class CountingInfoApplet : public MemoryApplet {
public:
    // Installs the counting info in the applet so that the PIN base's isFips reaches it.
    CountingInfoApplet() { m_info.reset(new CountingInfo); }
};
}  // namespace

TEST(PinCommonFips, AskedAnewAtEveryCall) {
    CountingInfoApplet applet;
    FamilyPin pin(&applet);
    EXPECT_FALSE(pin.isFips());
    EXPECT_TRUE(pin.isFips());
    EXPECT_FALSE(pin.isFips());
}

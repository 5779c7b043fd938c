// The Velt label's 8-bit name file under the locale the environment names, over in-memory
// facets and on the simulated Velt card: CTest runs this once under a UTF-8 locale and once
// under ISO-8859-1, each in a process of its own, and each case expects what that encoding
// gives.
#include <gtest/gtest.h>

#include <string>

#include "applabel/label_velt.h"
#include "cards/applet_velt.h"
#include "cards/card_factory.h"
#include "environment_charset.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using locale_test::environmentCharset;
using namespace testing_support;

namespace {

const path UTF_FILE = {0x6666, 0x1000, 0x0005};
const path EIGHT_BIT_FILE = {0x6666, 0x1000, 0x0002};
const path MARKER_FILE = {0x6666, 0x0001};

class NormalToken : public MemoryInfo {
public:
    bool isFips() override { return false; }
};

// A token outside FIPS mode whose name files hold 32 bytes of EE.
class VeltApplet : public MemoryApplet {
public:
    VeltApplet() {
        m_info.reset(new NormalToken);
        install<CLabelVelt>(m_label);
        for (const path& p : {UTF_FILE, EIGHT_BIT_FILE}) memoryFs().makeFile(p, repeat(0xEE, 32));
        memoryFs().makeFile(MARKER_FILE, bytes(16, 0x00));
    }
    IAppLabel& label() { return *IApplet::label(); }
    bytes file(const path& p) { return memoryFs().content(p); }
};

class VeltLabelLocale : public testing::Test {
protected:
    void SetUp() override {
        charset = environmentCharset();
        if (charset != "UTF-8" && charset != "ISO-8859-1")
            GTEST_SKIP() << "no expectations for charset " << charset;
    }
    bool utf8() const { return charset == "UTF-8"; }

    std::string charset;
};

const bytes E_ACUTE = hex("C3 A9");

}  // namespace

TEST_F(VeltLabelLocale, AnAccentedLetterInBothNameFiles) {
    VeltApplet a;
    a.label().write(E_ACUTE);
    EXPECT_EQ(a.file(UTF_FILE), join({E_ACUTE, bytes(30, 0x00)}));
    if (utf8())
        EXPECT_EQ(a.file(EIGHT_BIT_FILE), join({E_ACUTE, bytes(30, 0x00)}));
    else
        EXPECT_EQ(a.file(EIGHT_BIT_FILE), join({hex("E9"), bytes(31, 0x00)}));
}

TEST_F(VeltLabelLocale, ThirtyTwoBytesOfUtf8) {
    // Sixteen letters é: 32 bytes of UTF-8, 16 of ISO-8859-1.
    bytes label;
    for (int i = 0; i < 16; ++i) label.insert(label.end(), E_ACUTE.begin(), E_ACUTE.end());
    VeltApplet a;
    a.label().write(label);
    EXPECT_EQ(a.file(UTF_FILE), label);
    if (utf8()) {
        // The 8-bit block ends in 00, so its last byte is lost.
        EXPECT_EQ(a.file(EIGHT_BIT_FILE), join({bytes(label.begin(), label.end() - 1), hex("00")}));
    } else {
        EXPECT_EQ(a.file(EIGHT_BIT_FILE), join({repeat(0xE9, 16), bytes(16, 0x00)}));
    }
    // One letter more is too long for the UTF-8 file in every locale.
    label.insert(label.end(), E_ACUTE.begin(), E_ACUTE.end());
    EXPECT_EQ(raised([&] { a.label().write(label); }), 0x6B00);
}

TEST_F(VeltLabelLocale, TextTheLocaleCannotRepresentWritesNothing) {
    const bytes euro = hex("41 E2 82 AC");
    VeltApplet a;
    const int code = raised([&] { a.label().write(euro); });
    if (utf8()) {
        EXPECT_EQ(code, NO_ERROR);
        EXPECT_EQ(a.file(EIGHT_BIT_FILE), join({euro, bytes(28, 0x00)}));
    } else {
        EXPECT_EQ(code, 0x6281);
        EXPECT_TRUE(a.memoryFs().calls().empty());
        EXPECT_EQ(a.file(UTF_FILE), repeat(0xEE, 32));
    }
}

TEST_F(VeltLabelLocale, ReadFromThe8BitFileWhenThereIsNoUtf8File) {
    VeltApplet a;
    a.memoryFs().failCall(1, 0x6A82);
    const bytes eightBit = join({hex("E9 74 E9"), bytes(29, 0x00)});
    a.memoryFs().makeFile(EIGHT_BIT_FILE, eightBit);
    if (utf8()) {
        // Locale text is decoded a byte at a time: E9 alone is no UTF-8 character.
        EXPECT_EQ(raised([&] { a.label().read(); }), 0x6281);
    } else {
        EXPECT_EQ(a.label().read(), join({hex("C3 A9 74 C3 A9"), bytes(29, 0x00)}));
    }
}

TEST_F(VeltLabelLocale, RoundTripOnTheVeltCard) {
    std::unique_ptr<simcards::SimulatedCard> made = simcards::makeCard("Velt16");
    auto* velt = made->applet<simcards::VeltApplet>();
    std::unique_ptr<ISender> sender(std::move(made));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->switchToApplet(0x1002);
    auto file = [&](const path& p) { return velt->files().find(p)->data; };

    // "Zoé": the UTF-8 file holds it as given, the 8-bit file in the locale's bytes.
    const bytes label = hex("5A 6F C3 A9");
    token->label()->write(label);
    EXPECT_EQ(file(UTF_FILE), join({label, bytes(28, 0x00)}));
    if (utf8())
        EXPECT_EQ(file(EIGHT_BIT_FILE), join({label, bytes(28, 0x00)}));
    else
        EXPECT_EQ(file(EIGHT_BIT_FILE), join({hex("5A 6F E9"), bytes(29, 0x00)}));

    token->switchToApplet(0x1002);
    EXPECT_EQ(token->label()->read(), join({label, bytes(28, 0x00)}));

    // Without the UTF-8 file a new applet reads the 8-bit one.
    velt->files().erase(*velt->files().find(UTF_FILE));
    token->switchToApplet(0x1002);
    if (utf8())
        EXPECT_EQ(raised([&] { token->label()->read(); }), 0x6281);
    else
        EXPECT_EQ(token->label()->read(), join({label, bytes(29, 0x00)}));
}

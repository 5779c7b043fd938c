// Runs under the locale the environment names (LC_ALL); CTest starts it once under a UTF-8
// locale and once under an 8-bit one, and each case expects what that encoding gives.
#include <gtest/gtest.h>

#include <langinfo.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "libapdu.internal.h"
#include "support/hex.h"
#include "support/raised.h"
#include "utf8_locale.h"
#include "environment_charset.h"

using libapdu::bytes;
using libapdu::IConv;
using libapdu::IConvert;
using locale_test::environmentCharset;
using testing_support::hex;

namespace {

// Encoding selectors handed to IConvert. In the cases below, 2 converts through the environment's
// locale and 3 through UTF-8.
const libapdu::u8 LOCALE = 2;
const libapdu::u8 UTF8 = 3;

// Each number becomes one wchar_t unchanged, so a test can write the halves of a surrogate pair as
// separate units.
std::wstring wide(std::vector<unsigned> units) { return std::wstring(units.begin(), units.end()); }

// Builds narrow text from raw bytes, so a test controls each byte it feeds to char2wchar.
std::string narrow(const char* hexText) { return IConv::bytes2str(hex(hexText)); }

class LocaleConversion : public testing::Test {
protected:
    void SetUp() override {
        const char* named = std::getenv("LC_ALL");
        charset = environmentCharset();
        // An ASSERT in SetUp ends the test before its body runs.
        ASSERT_FALSE(charset.empty())
            << "locale " << (named ? named : "(LC_ALL unset)")
            << " is not installed; scripts/install-deps.sh generates it";
        // The library's own locale must report the same codeset as the environment's locale;
        // otherwise every expectation below would rest on a different encoding.
        ASSERT_EQ(charset, nl_langinfo_l(CODESET, utf8::reset_locale()));
        if (charset != "UTF-8" && charset != "ISO-8859-1")
            GTEST_SKIP() << "no expectations for charset " << charset;
    }

    bool utf8() const { return charset == "UTF-8"; }

    std::string charset;
};

}  // namespace

TEST_F(LocaleConversion, AsciiIsTheSameEverywhere) {
    EXPECT_EQ(IConv::wchar2char(wide({0x31, 0x61})), "1a");
    EXPECT_EQ(IConv::char2wchar("1a"), wide({0x31, 0x61}));
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0x31, 0x61}), LOCALE), hex("31 61"));
    // The input is built with an explicit length of 3, so this shows that conversion follows the
    // string's length and carries the embedded NUL through.
    EXPECT_EQ(IConv::char2wchar(std::string("a\0b", 3)), wide({0x61, 0x00, 0x62}));
}

TEST_F(LocaleConversion, NonAsciiByteDecodedOnItsOwn) {
    if (utf8()) {
        // Alone, C3 is only the start of a character.
        EXPECT_EQ(testing_support::raised([] { IConv::char2wchar(narrow("C3")); }), 0x6281);
        EXPECT_EQ(testing_support::raised([] { IConv::char2wchar(narrow("C3 A9")); }), 0x6281);
    } else {
        // Under ISO-8859-1 each byte maps to the code point of the same value. The loop checks
        // bytes 1 to 255 and leaves out 0.
        EXPECT_EQ(IConv::char2wchar(narrow("C3")), wide({0x00C3}));
        std::string every;
        std::wstring expected;
        for (unsigned b = 1; b < 256; ++b) {
            every.push_back(static_cast<char>(b));
            expected.push_back(static_cast<wchar_t>(b));
        }
        EXPECT_EQ(IConv::char2wchar(every), expected);
    }
}

TEST_F(LocaleConversion, WideTextToLocaleBytes) {
    if (utf8()) {
        EXPECT_EQ(IConv::wchar2char(wide({0x00E9})), narrow("C3 A9"));
        EXPECT_EQ(IConv::wchar2char(wide({0x0414, 0x20AC})), narrow("D0 94 E2 82 AC"));
        // The two halves of a pair make one character.
        EXPECT_EQ(IConv::wchar2char(wide({0x41, 0xD83D, 0xDE00, 0x42})), narrow("41 F0 9F 98 80 42"));
        EXPECT_EQ(IConvert::wstring_to_bytes(wide({0xD83D, 0xDE00}), LOCALE), hex("F0 9F 98 80"));
    } else {
        EXPECT_EQ(IConv::wchar2char(wide({0x00E9})), narrow("E9"));
        EXPECT_EQ(IConv::wchar2char(wide({0x00A0, 0x00FF})), narrow("A0 FF"));
        // Beyond Latin-1 there is nothing to write.
        EXPECT_EQ(testing_support::raised([] { IConv::wchar2char(wide({0x0414})); }), 0x6281);
        EXPECT_EQ(testing_support::raised([] { IConv::wchar2char(wide({0xD83D, 0xDE00})); }), 0x6281);
    }
}

TEST_F(LocaleConversion, LoneSurrogatesRaise6281) {
    // Cases: a high half alone, a low half alone, a low half after a letter, a high half followed
    // by a letter, and two highs where only the second has its low partner.
    const std::vector<unsigned> cases[] = {
        {0xD800}, {0xDFFF}, {0x41, 0xDE00}, {0xD83D, 0x41}, {0xD83D, 0xD83D, 0xDE00},
    };
    for (const auto& units : cases) {
        SCOPED_TRACE(units.size());
        EXPECT_EQ(testing_support::raised([&] { IConv::wchar2char(wide(units)); }), 0x6281);
    }
}

TEST_F(LocaleConversion, SelectorsThroughTheLocale) {
    if (utf8()) {
        // The conversion stops at the 00 byte, so 41 is never converted.
        EXPECT_EQ(IConvert::bytes_to_string(hex("C3 A9 00 41"), UTF8), narrow("C3 A9"));
        // Locale text is decoded byte by byte, so UTF-8 locale text beyond ASCII fails.
        EXPECT_EQ(testing_support::raised([] { IConvert::string_to_bytes(narrow("C3 A9"), UTF8); }), 0x6281);
        EXPECT_EQ(testing_support::raised([] { IConvert::bytes_to_wstring(hex("C3 A9"), LOCALE); }), 0x6281);
    } else {
        EXPECT_EQ(IConvert::bytes_to_string(hex("C3 A9 00 41"), UTF8), narrow("E9"));
        EXPECT_EQ(IConvert::string_to_bytes(narrow("E9 41"), UTF8), hex("C3 A9 41"));
        // The 00 byte ends the text here too, so only é is decoded.
        EXPECT_EQ(IConvert::bytes_to_wstring(hex("E9 00 41"), LOCALE), wide({0x00E9}));
        EXPECT_EQ(testing_support::raised([] { IConvert::bytes_to_string(hex("D0 94"), UTF8); }), 0x6281);
    }
}

// Conversions, including ones that fail, must change neither the process locale nor the locale
// object the calling thread installed with uselocale.
TEST_F(LocaleConversion, ProcessAndThreadLocalesAreLeftAlone) {
    const std::string processBefore = std::setlocale(LC_ALL, nullptr);
    // A thread that runs under a locale object of its own keeps it.
    locale_t own = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_TRUE(own);
    const locale_t threadBefore = uselocale(own);

    IConv::wchar2char(wide({0x41, 0x00E9}));
    IConv::char2wchar("abc");
    testing_support::raised([] { IConv::wchar2char(wide({0xD800})); });
    testing_support::raised([] { IConv::char2wchar(narrow("C3 FF")); });
    IConvert::wstring_to_bytes(wide({0x42}), LOCALE);

    // uselocale with a null argument only reports the calling thread's current locale, which must
    // still be own.
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), own);
    uselocale(threadBefore);
    freelocale(own);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processBefore);
    // Nothing in this process ever set the locale, so it is still the C library's default.
    EXPECT_EQ(processBefore, "C");
    EXPECT_TRUE(IConv::isInit);
}

TEST_F(LocaleConversion, ThreadsConvertAtTheSameTime) {
    const std::wstring text = wide({0x41, 0x00E9, 0x42});
    // Computed once on the main thread. Eight threads then repeat both conversions 200 times each,
    // and any mismatch is counted in the atomic.
    const std::string expected = IConv::wchar2char(text);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (IConv::wchar2char(text) != expected || IConv::char2wchar("xyz") != L"xyz")
                    ++wrong;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), "C");
}

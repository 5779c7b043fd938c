// The card's login as the provider's tokens meet it, on the card of every family the bridge
// probes, through the token module as the native methods call it (every call in its token's
// and its card's turns, catching up on what other tokens did first).
//
// The login is the card's: a token that has not logged in itself works in the container it
// opened, its first question to its PIN facet (the user PIN's path, read from the card on a
// token that has not looked yet) included. And Logout ends the card's login: afterwards a
// store that needs the PIN fails on every token of the card, and a new Login lets it through.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "APDUTokenModule.h"
#include "CardCall.h"
#include "CardTurns.h"
#include "card_tokens.h"
#include "cards/card_factory.h"
#include "support/raised.h"
#include "turn_testing.h"

namespace {

using bridge_testing::AddressIdentity;
using bridge_testing::Kept;
using bridge_testing::ProbedFamily;
using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CCardCall;
using libapdu::bytes;
using simcards::SimulatedCard;
using testing_support::NO_ERROR;
using testing_support::raised;

const char* const CONTAINER = "cc00";
const unsigned short CONTAINER_ID = 0xCC00;
// Container files that anyone may read, of their initial sizes: their reads need no login.
const int FIRST_FILE = 0xF006;
const std::size_t FIRST_FILE_SIZE = 96;
const int SECOND_FILE = 0xF007;
const std::size_t SECOND_FILE_SIZE = 8;
// A file guarded by the user PIN for reading and writing on every family: on DataStore cards
// an object is private or free for both alike.
const int GUARDED_FILE = 0xF001;
const std::size_t GUARDED_FILE_SIZE = 64;

bytes pattern(std::size_t length, libapdu::u8 start) {
    bytes out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<libapdu::u8>(start + 3 * i);
    return out;
}

// The module and the card, and tokens opened and called as createToken and the native
// methods open and call them.
class CardLogin : public ::testing::TestWithParam<ProbedFamily> {
protected:
    void SetUp() override { card = simcards::makeCard(GetParam().card); }
    void TearDown() override {
        for (long long handle : module.KnownHandles()) module.DestroyToken(handle);
    }

    long long open() {
        const long long key = ++lastKey;
        bridge_testing::createProbedToken(module, identity, cardObject(), *card, key);
        return key;
    }

    // The card error the call raised, or NO_ERROR.
    int call(long long key, const std::function<void()>& body) {
        return raised([&] {
            CCardCall turns(module, key, identity, cardObject());
            turns.catchUp();
            body();
        });
    }

    void login(long long key) { module.LoginTo(key, GetParam().userPin); }

    bytes read(long long key, int file) {
        bytes content;
        EXPECT_EQ(call(key,
                       [&] {
                           const int size = module.GetFileSize(key, file);
                           content.assign(static_cast<std::size_t>(size), 0);
                           module.ReadFile(key, file, 0, content);
                       }),
                  NO_ERROR);
        return content;
    }

    // What a new token finds: the container list, and the file's content.
    std::wstring containers() {
        const long long looker = open();
        std::wstring list;
        EXPECT_EQ(call(looker, [&] { list = module.GetDirList(looker); }), NO_ERROR);
        module.DestroyToken(looker);
        return list;
    }
    bytes readAnew(int file, bool loggingIn = false) {
        const long long looker = open();
        if (loggingIn) {
            EXPECT_EQ(call(looker, [&] { login(looker); }), NO_ERROR);
        }
        EXPECT_EQ(call(looker, [&] { module.OpenDir(looker, CONTAINER, 0); }), NO_ERROR);
        const bytes content = read(looker, file);
        module.DestroyToken(looker);
        return content;
    }

    jobject cardObject() const { return reinterpret_cast<jobject>(card.get()); }

    Kept kept;
    AddressIdentity identity{kept};
    CAPDUTokenModule module;
    std::unique_ptr<SimulatedCard> card;
    long long lastKey = 0;
};

INSTANTIATE_TEST_SUITE_P(ProbedFamilies, CardLogin,
                         ::testing::ValuesIn(bridge_testing::probedFamilies()),
                         [](const ::testing::TestParamInfo<ProbedFamily>& info) {
                             return std::string(info.param.card);
                         });

}  // namespace

TEST_P(CardLogin, ATokenThatHasNotLoggedInItselfStoresInItsContainer) {
    // Both open before the login: opening a token ends the login on some cards.
    const long long first = open();
    const long long second = open();
    ASSERT_EQ(call(first, [&] { login(first); }), NO_ERROR);
    ASSERT_EQ(call(first, [&] { module.OpenDir(first, CONTAINER, 1); }), NO_ERROR);
    ASSERT_EQ(call(second, [&] { module.OpenDir(second, CONTAINER, 1); }), NO_ERROR);

    bytes data = pattern(FIRST_FILE_SIZE, 0x31);
    EXPECT_EQ(call(second, [&] { module.StoreFile(second, FIRST_FILE, data, 0); }), NO_ERROR);
    EXPECT_EQ(read(second, FIRST_FILE), data);
    EXPECT_EQ(readAnew(FIRST_FILE), data);
    // Nothing was made anywhere else: the only container is the one both opened.
    std::wstring expected;
    for (unsigned shift : {12u, 8u, 4u, 0u}) {
        const unsigned digit = (CONTAINER_ID >> shift) & 0xF;
        expected.push_back(static_cast<wchar_t>(digit < 10 ? L'0' + digit : L'a' + digit - 10));
    }
    EXPECT_EQ(containers(), expected);
}

TEST_P(CardLogin, AFirstCallOfEveryKindActsInTheContainerItOpened) {
    const long long maker = open();
    ASSERT_EQ(call(maker, [&] { login(maker); }), NO_ERROR);
    ASSERT_EQ(call(maker, [&] { module.OpenDir(maker, CONTAINER, 1); }), NO_ERROR);
    bytes first = pattern(FIRST_FILE_SIZE, 0x41);
    bytes second = pattern(SECOND_FILE_SIZE, 0x51);
    ASSERT_EQ(call(maker, [&] { module.StoreFile(maker, FIRST_FILE, first, 0); }), NO_ERROR);
    ASSERT_EQ(call(maker, [&] { module.StoreFile(maker, SECOND_FILE, second, 0); }), NO_ERROR);

    // Each token's first call after opening the container, made without a login of its own.
    const struct {
        const char* what;
        std::function<void(long long)> first;
    } calls[] = {
        {"getFileSize",
         [&](long long t) {
             EXPECT_EQ(module.GetFileSize(t, SECOND_FILE), int(SECOND_FILE_SIZE));
         }},
        {"readFile",
         [&](long long t) {
             bytes content(SECOND_FILE_SIZE, 0);
             module.ReadFile(t, SECOND_FILE, 0, content);
             EXPECT_EQ(content, second);
         }},
        {"getDirList", [&](long long t) { EXPECT_FALSE(module.GetDirList(t).empty()); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        const long long token = open();
        ASSERT_EQ(call(maker, [&] { login(maker); }), NO_ERROR);
        ASSERT_EQ(call(token, [&] { module.OpenDir(token, CONTAINER, 0); }), NO_ERROR);
        EXPECT_EQ(call(token, [&] { c.first(token); }), NO_ERROR);
        module.DestroyToken(token);
    }

    // A delete as the first call, then the container's removal, take what they name alone.
    const long long remover = open();
    ASSERT_EQ(call(maker, [&] { login(maker); }), NO_ERROR);
    ASSERT_EQ(call(remover, [&] { module.OpenDir(remover, CONTAINER, 0); }), NO_ERROR);
    EXPECT_EQ(call(remover, [&] { module.DeleteFile(remover, FIRST_FILE); }), NO_ERROR);
    EXPECT_EQ(readAnew(SECOND_FILE), second);
}

TEST_P(CardLogin, LogoutEndsTheCardsLoginForEveryTokenOfTheCard) {
    const long long first = open();
    const long long second = open();
    ASSERT_EQ(call(first, [&] { login(first); }), NO_ERROR);
    ASSERT_EQ(call(first, [&] { module.OpenDir(first, CONTAINER, 1); }), NO_ERROR);
    ASSERT_EQ(call(second, [&] { module.OpenDir(second, CONTAINER, 1); }), NO_ERROR);
    bytes stored = pattern(GUARDED_FILE_SIZE, 0x61);
    ASSERT_EQ(call(first, [&] { module.StoreFile(first, GUARDED_FILE, stored, 0); }), NO_ERROR);

    EXPECT_EQ(call(first, [&] { module.LogoutFrom(first); }), NO_ERROR);
    // A rewrite of the file needs the user PIN, which no token of the card holds verified now.
    for (long long token : {first, second}) {
        bytes rewrite = pattern(GUARDED_FILE_SIZE, static_cast<libapdu::u8>(0x70 + token));
        EXPECT_NE(call(token, [&] { module.StoreFile(token, GUARDED_FILE, rewrite, 0); }),
                  NO_ERROR)
            << "token " << token;
    }
    EXPECT_EQ(readAnew(GUARDED_FILE, true), stored);

    ASSERT_EQ(call(first, [&] { login(first); }), NO_ERROR);
    bytes rewrite = pattern(GUARDED_FILE_SIZE, 0x7F);
    EXPECT_EQ(call(first, [&] { module.StoreFile(first, GUARDED_FILE, rewrite, 0); }), NO_ERROR);
    EXPECT_EQ(readAnew(GUARDED_FILE, true), rewrite);
}

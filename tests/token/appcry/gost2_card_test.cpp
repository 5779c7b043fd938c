// The Gost2 key-object facet on the simulated Gost2 card: key pairs made, listed, used for
// hashing, signing and key agreement, and removed. The card's cryptography is canned; its
// key store gives the values to compare with.
#include <gtest/gtest.h>

#include "applet_gost2.h"
#include "cards/applet_gost2.h"
#include "cards/card_factory.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using simcards::Gost2KeyStore;
using namespace testing_support;

namespace {

const bytes USER_PIN = hex("31 32 33 34 35 36");

struct Gost2KeyCard : public ::testing::Test {
    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard("Gost2");
    testing_support::Opening<CAppletGost2> opening{*card};

    Gost2KeyStore& store() { return card->applet<simcards::Gost2Applet>()->keyStore(); }
    IAppCrypto& crypto() { return *opening.applet.crypto(); }
};

}  // namespace

TEST_F(Gost2KeyCard, KeyPairsNeedTheUserPin) {
    EXPECT_EQ(raised([&] { crypto().genKeyPair(1, false); }), 0x6900);
    EXPECT_EQ(store().size(), 0u);
}

TEST_F(Gost2KeyCard, MadeListedUsedAndRemoved) {
    opening.login(USER_PIN);
    EXPECT_EQ(crypto().genKeyPair(1, false), 1);
    EXPECT_EQ(crypto().genKeyPair(2, true), 2);

    EXPECT_EQ(crypto().getPublicKey(3, 1), store().publicKey(1));
    EXPECT_EQ(crypto().getPublicKey(1, 2), store().publicKey(2));
    EXPECT_EQ(crypto().getPublicKey(4, 2), store().publicKey(2));
    EXPECT_EQ(raised([&] { crypto().getPublicKey(3, 2); }), 0x6A82);

    EXPECT_EQ(crypto().getListCryptObjects(1, 1), hex("01 01 03 02 02 04"));
    EXPECT_EQ(crypto().getListCryptObjects(1, 2), hex("02 02 04"));
    EXPECT_EQ(crypto().getListCryptObjects(3, 1), hex("01 01 00 00"));
    EXPECT_EQ(crypto().getListCryptObjects(4, 1), hex("02 02 00 00"));
    EXPECT_TRUE(crypto().getListCryptObjects(2, 1).empty());

    crypto().removeKeyPair(1, 3);
    EXPECT_TRUE(crypto().getListCryptObjects(3, 1).empty());
    EXPECT_EQ(raised([&] { crypto().getPublicKey(3, 1); }), 0x6A82);
    EXPECT_EQ(raised([&] { crypto().removeKeyPair(2, 3); }), 0x6A82);
    crypto().removeKeyPair(2, 4);
    EXPECT_EQ(store().size(), 0u);
}

TEST_F(Gost2KeyCard, HashThenSign) {
    opening.login(USER_PIN);
    const bytes data = testing_support::pattern(600, 7);
    for (u8 selector : {1, 2, 3}) {
        crypto().startHash(selector);
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            crypto().continueHash(bytes(data.begin() + at, data.begin() + at + n));
        }
        const bytes hash = crypto().finishHash();
        EXPECT_EQ(hash, Gost2KeyStore::digest(selector, data)) << int(selector);
        EXPECT_EQ(hash.size(), selector == 3 ? 64u : 32u);
    }
    // A hash finished is gone; the card wants a new start.
    EXPECT_EQ(raised([&] { crypto().finishHash(); }), 0x6900);

    const u8 key = crypto().genKeyPair(1, false);
    const bytes hash = Gost2KeyStore::digest(1, data);
    EXPECT_EQ(crypto().signUseHashData(key, {}, hash), store().signature(key, {}, hash));
    const bytes extra = hex("0A 0B 0C 0D 0E 0F 10");
    EXPECT_EQ(crypto().signUseHashData(key, extra, hash), store().signature(key, extra, hash));
    EXPECT_EQ(raised([&] { crypto().signUseHashData(9, {}, hash); }), 0x6A82);
}

TEST_F(Gost2KeyCard, AgreeAKey) {
    opening.login(USER_PIN);
    crypto().genKeyPair(1, false);
    const u8 exchange = crypto().genKeyPair(2, true);
    const bytes peer = testing_support::pattern(64, 3);
    const bytes value = hex("01 02 03 04 05 06 07 08");
    const bytes expected = store().agreement(exchange, peer, value);
    const bytes first(expected.begin(), expected.begin() + 32);

    // The parameter set comes from the key's entry among the exchange pairs.
    EXPECT_EQ(crypto().genAgreementKey(peer, value, exchange, 0, true), first);
    EXPECT_EQ(crypto().genAgreementKey(peer, value, exchange, 2, true), first);
    // Under the signature pairs the key has no entry of its own.
    EXPECT_EQ(raised([&] { crypto().genAgreementKey(peer, value, exchange, 0, false); }), 0x6B00);
    // A parameter set the pair was not made with: the card refuses.
    EXPECT_EQ(raised([&] { crypto().genAgreementKey(peer, value, exchange, 1, true); }), 0x6B00);
}

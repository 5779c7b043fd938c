/*
 * Builds a card of every family through the factory and checks that the library's ATR recogniser
 * maps it to the expected token type. Several families share one type: the FIPS variants share
 * with their base model, and five families share TRoziraQuorvel.
 */
#include <gtest/gtest.h>

#include "cards/card_factory.h"

using namespace simcards;
using libapdu::TTokenType;

TEST(CardAtr, EachCardIsRecognisedAsItsModel) {
    struct Case {
        const char* family;
        const TTokenType* type;
    } cases[] = {
        {"Karo", &TTokenType::TBrennicKaro},
        {"Velt16", &TTokenType::TBrennicVelt16},
        {"Velt16Fips", &TTokenType::TBrennicVelt16},
        {"Velt32", &TTokenType::TBrennicVelt32},
        {"Velt42", &TTokenType::TBrennicVelt42},
        {"Velt42Fips", &TTokenType::TBrennicVelt42},
        {"Velt42b", &TTokenType::TBrennicVelt42b},
        {"Java", &TTokenType::TBrennicJava10},
        {"JavaFips", &TTokenType::TBrennicJava10},
        {"Vuvizoduv", &TTokenType::TRoziraVUVizoduv},
        {"DataStore", &TTokenType::TRoziraQuorvel},
        {"Gost", &TTokenType::TRoziraQuorvel},
        {"Gost2", &TTokenType::TRoziraQuorvel},
        {"Morvane", &TTokenType::TRoziraQuorvel},
        {"Minsa", &TTokenType::TRoziraQuorvel},
        {"MinsaFips", &TTokenType::TRoziraQuorvel},
    };
    // Fails when the factory gains or loses a family without this table following.
    ASSERT_EQ(std::size(cases), cardFamilies().size());
    for (const Case& c : cases) {
        auto card = makeCard(c.family);
        // Compares the recogniser's result with the expected token type by address, naming the
        // family on failure.
        EXPECT_EQ(TTokenType::fromAtr(card->atr()), c.type) << c.family;
    }
}

// The module's token table: handles, lookups, destruction and the Java refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "bridge_raised.h"
#include "memory_token.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CModuleUse;
using BRNC::APDUSupport::CTokenTurn;
using BRNC::APDUSupport::CTurns;
using BRNC::APDUSupport::ERROR_UNKNOWN_HANDLE;
using bridge_testing::bridgeRaised;
using bridge_testing::MemoryToken;

const long long KEY = 0x7F001000;
const long long OTHER_KEY = 0x7F002000;

TEST(TokenTableTest, RegisteredTokensAreFoundUnderTheirHandles) {
    CAPDUTokenModule module;
    MemoryToken* first = new MemoryToken();
    MemoryToken* second = new MemoryToken();
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(first));
    module.RegisterToken(OTHER_KEY, sh_ptr<libapdu::IToken>(second));
    EXPECT_EQ(module.NumberOfTokens(), 2u);
    EXPECT_EQ(module.GetToken(KEY).get(), first);
    EXPECT_EQ(module.GetToken(OTHER_KEY).get(), second);
}

TEST(TokenTableTest, UnknownHandlesRaiseTheBridgeLookupError) {
    CAPDUTokenModule module;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    EXPECT_EQ(bridgeRaised([&] { module.GetToken(OTHER_KEY); }), ERROR_UNKNOWN_HANDLE);
    EXPECT_EQ(bridgeRaised([&] { module.DestroyToken(OTHER_KEY); }), ERROR_UNKNOWN_HANDLE);
    EXPECT_EQ(bridgeRaised([&] { module.UpdateJavaParameters(nullptr, nullptr, OTHER_KEY); }),
              ERROR_UNKNOWN_HANDLE);
    EXPECT_EQ(module.NumberOfTokens(), 1u);
}

TEST(TokenTableTest, ATokenWithoutAJavaSenderCannotBeBoundToACall) {
    CAPDUTokenModule module;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    EXPECT_EQ(bridgeRaised([&] { module.UpdateJavaParameters(nullptr, nullptr, KEY); }),
              ERROR_UNKNOWN_HANDLE);
}

TEST(TokenTableTest, DestroyDeletesTheTokenAndASecondDestroyFails) {
    CAPDUTokenModule module;
    bool destroyed = false;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken(&destroyed)));
    module.DestroyToken(KEY);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(module.NumberOfTokens(), 0u);
    EXPECT_EQ(bridgeRaised([&] { module.DestroyToken(KEY); }), ERROR_UNKNOWN_HANDLE);
}

// A provider that keeps one token open and opens and destroys others for as long as it runs:
// the module keeps nothing of a token once it is destroyed, whether a container was open on
// it or not, so its memory stays flat.
TEST(TokenTableTest, TheTablesHoldEntriesOnlyForLiveTokens) {
    CAPDUTokenModule module;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    module.OpenDir(KEY, "1", 1);
    for (int round = 0; round < 100; ++round) {
        const long long key = CAPDUTokenModule::NewTokenHandle();
        module.RegisterToken(key, sh_ptr<libapdu::IToken>(new MemoryToken()));
        if (round % 2 == 0) module.OpenDir(key, "2", 1);
        module.DestroyToken(key);
    }
    EXPECT_EQ(module.KnownHandles(), std::set<long long>{KEY});
    module.DestroyToken(KEY);
    EXPECT_EQ(module.KnownHandles(), std::set<long long>());
}

TEST(TokenTableTest, ARunningCallKeepsItsTokenAliveAcrossDestroy) {
    CAPDUTokenModule module;
    bool destroyed = false;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken(&destroyed)));
    {
        sh_ptr<libapdu::IToken> inUse = module.GetToken(KEY);
        module.DestroyToken(KEY);
        EXPECT_FALSE(destroyed);
        EXPECT_EQ(bridgeRaised([&] { module.GetToken(KEY); }), ERROR_UNKNOWN_HANDLE);
    }
    EXPECT_TRUE(destroyed);
}

TEST(TokenTableTest, DestroyingOneTokenLeavesTheOtherUsable) {
    CAPDUTokenModule module;
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken(&firstDestroyed)));
    module.RegisterToken(OTHER_KEY, sh_ptr<libapdu::IToken>(new MemoryToken(&secondDestroyed)));
    module.DestroyToken(KEY);
    EXPECT_TRUE(firstDestroyed);
    EXPECT_FALSE(secondDestroyed);
    EXPECT_EQ(module.NumberOfTokens(), 1u);
    EXPECT_NE(module.GetToken(OTHER_KEY).get(), nullptr);
}

TEST(TokenTableTest, EachTokenHasACallTurnOfItsOwnUntilItIsDestroyed) {
    CAPDUTokenModule module;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    module.RegisterToken(OTHER_KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    std::shared_ptr<CTurns::Turn> turn = module.TokenTurn(KEY);
    EXPECT_EQ(module.TokenTurn(KEY), turn);
    EXPECT_NE(module.TokenTurn(OTHER_KEY), turn);
    module.DestroyToken(KEY);
    EXPECT_EQ(bridgeRaised([&] { module.TokenTurn(KEY); }), ERROR_UNKNOWN_HANDLE);
    // A call that still holds the turn keeps it.
    { CTokenTurn taken(module.turns(), turn); }
    module.DestroyToken(OTHER_KEY);
}

TEST(TokenTableTest, ACallThatWaitedForTheTurnOfADestroyedTokenFindsNoToken) {
    CAPDUTokenModule module;
    MemoryToken* first = new MemoryToken();
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(first));
    std::shared_ptr<CTurns::Turn> waited = module.TokenTurn(KEY);
    EXPECT_EQ(module.GetTokenOfTurn(KEY, waited).get(), first);
    // Even were the handle entered again with a new token, the call that waited holds the
    // old token's turn and is refused.
    module.DestroyToken(KEY);
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    EXPECT_EQ(bridgeRaised([&] { module.GetTokenOfTurn(KEY, waited); }), ERROR_UNKNOWN_HANDLE);
    EXPECT_NE(module.GetTokenOfTurn(KEY, module.TokenTurn(KEY)).get(), nullptr);
    module.DestroyToken(KEY);
}

TEST(TokenTableTest, DestroyingATokenWaitsForNoOtherTokensCall) {
    CAPDUTokenModule module;
    module.RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    module.RegisterToken(OTHER_KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    std::atomic<bool> busy{false};
    std::atomic<bool> destroyed{false};
    std::thread call([&] {
        CTokenTurn hold(module.turns(), module.TokenTurn(KEY));
        sh_ptr<libapdu::IToken> inUse = module.GetToken(KEY);
        busy = true;
        // The call goes on until the other token is gone.
        while (!destroyed) std::this_thread::yield();
    });
    while (!busy) std::this_thread::yield();
    module.DestroyToken(OTHER_KEY);
    destroyed = true;
    call.join();
    module.DestroyToken(KEY);
}

TEST(ModuleUseTest, TheModuleLivesWhileATokenOrACallUsesIt) {
    bool destroyed = false;
    {
        CModuleUse use;
        use.module()->RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken(&destroyed)));
    }
    {
        CModuleUse use;
        EXPECT_EQ(use.module()->NumberOfTokens(), 1u);
        {
            CModuleUse inner;
            EXPECT_EQ(inner.module(), use.module());
            inner.module()->DestroyToken(KEY);
        }
        EXPECT_TRUE(destroyed);
        // The outer call still has its module, empty as it is.
        CModuleUse again;
        EXPECT_EQ(again.module(), use.module());
        EXPECT_EQ(again.module()->NumberOfTokens(), 0u);
    }
}

TEST(ModuleUseTest, AModuleLeftWithoutUsersStartsAfreshForTheNextCall) {
    {
        CModuleUse use;
        use.module()->RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
        use.module()->DestroyToken(KEY);
    }
    CModuleUse use;
    EXPECT_EQ(use.module()->NumberOfTokens(), 0u);
    EXPECT_EQ(bridgeRaised([&] { use.module()->GetToken(KEY); }), ERROR_UNKNOWN_HANDLE);
}

// Threads create, use and destroy tokens while the module comes and goes under them; every
// token is deleted once, no handle is given twice although the module that gave it is gone,
// and what is left is a module without tokens. Run it under ThreadSanitizer (LIBAPDU_TSAN)
// to see the races the counting must not have.
TEST(ModuleUseTest, CreateAndDestroyOnManyThreads) {
    const int THREADS = 8;
    const int ROUNDS = 300;
    std::vector<std::unique_ptr<std::atomic<int>>> deleted;
    for (int t = 0; t < THREADS; ++t) deleted.emplace_back(new std::atomic<int>(0));
    std::vector<std::vector<long long>> handles(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &deleted, &handles] {
            for (int round = 0; round < ROUNDS; ++round) {
                const long long key = CAPDUTokenModule::NewTokenHandle();
                handles[t].push_back(key);
                bool gone = false;
                {
                    CModuleUse create;
                    create.module()->RegisterToken(key,
                                                   sh_ptr<libapdu::IToken>(new MemoryToken(&gone)));
                }
                {
                    CModuleUse use;
                    CTokenTurn hold(use.module()->turns(), use.module()->TokenTurn(key));
                    sh_ptr<libapdu::IToken> token = use.module()->GetToken(key);
                    use.module()->OpenDir(key, "1", 1);
                    // A nested call on the same thread, as from inside a card's transmit.
                    CModuleUse nested;
                    nested.module()->DestroyToken(key);
                    EXPECT_FALSE(gone);
                }
                if (gone) ++*deleted[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(deleted[t]->load(), ROUNDS);
    std::set<long long> distinct;
    for (const std::vector<long long>& given : handles) distinct.insert(given.begin(), given.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(THREADS * ROUNDS));
    EXPECT_EQ(distinct.count(0), 0u);
    CModuleUse after;
    EXPECT_EQ(after.module()->NumberOfTokens(), 0u);
}

}  // namespace

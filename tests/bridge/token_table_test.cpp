// The module's token table: handles, lookups, destruction and the Java refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "bridge_raised.h"
#include "memory_token.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CModuleUse;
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

TEST(TokenTableTest, TheModuleComesBackEmptyAfterRelease) {
    CAPDUTokenModule* first = CAPDUTokenModule::GetInstance();
    EXPECT_EQ(CAPDUTokenModule::GetInstance(), first);
    first->RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken()));
    CAPDUTokenModule::ReleaseInstance();
    CAPDUTokenModule* second = CAPDUTokenModule::GetInstance();
    EXPECT_EQ(second->NumberOfTokens(), 0u);
    CAPDUTokenModule::ReleaseInstance();
    CAPDUTokenModule::ReleaseInstance();
}

TEST(ModuleUseTest, AModuleThatHoldsATokenIsNotReleased) {
    bool destroyed = false;
    {
        CModuleUse use;
        use.module()->RegisterToken(KEY, sh_ptr<libapdu::IToken>(new MemoryToken(&destroyed)));
    }
    CModuleUse::ReleaseIfEmpty();
    {
        CModuleUse use;
        EXPECT_EQ(use.module()->NumberOfTokens(), 1u);
        use.module()->DestroyToken(KEY);
    }
    EXPECT_TRUE(destroyed);
    CModuleUse::ReleaseIfEmpty();
}

TEST(ModuleUseTest, ReleaseWaitsForTheCallsStillRunning) {
    std::atomic<bool> callRunning{false};
    std::atomic<bool> callDone{false};
    std::atomic<bool> releasedBeforeDone{false};
    std::thread call([&] {
        CModuleUse use;
        CAPDUTokenModule* module = use.module();
        callRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The module is still there to use.
        EXPECT_EQ(module->NumberOfTokens(), 0u);
        callDone = true;
    });
    while (!callRunning) std::this_thread::yield();
    CModuleUse::ReleaseIfEmpty();
    releasedBeforeDone = !callDone;
    call.join();
    EXPECT_FALSE(releasedBeforeDone.load());
}

}  // namespace

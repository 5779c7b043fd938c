// A token whose current applet is a MemoryApplet, so the token module can be driven without a
// card: tests reach the in-memory file system, PIN and information through it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "libapdu.h"
#include "support/memory_facets.h"

namespace bridge_testing {

class MemoryToken : public libapdu::IToken {
public:
    // `destroyed`, when given, is set once the token is deleted.
    explicit MemoryToken(bool* destroyed = nullptr);
    ~MemoryToken() override;

    bool checkIfExist(libapdu::u16) override;
    void selectApplet(libapdu::u16) override;
    void switchToApplet(libapdu::u16) override;
    void useAsApplet(libapdu::u16) override;
    void switchToFileSystem(libapdu::u16) override;
    libapdu::IAppFS* fs() override { return m_applet->fs(); }
    libapdu::IAppPin* pin() override { return m_applet->pin(); }
    libapdu::IAppInfo* info() override { return m_applet->info(); }
    libapdu::IAppLabel* label() override { return m_applet->label(); }
    libapdu::IAppCrypto* crypto() override { return m_applet->crypto(); }
    libapdu::IAppBio* bio() override { return m_applet->bio(); }
    libapdu::IAppSession* session() override { return m_applet->session(); }
    libapdu::ISender* sender() override { return nullptr; }

    testing_support::MemoryFS& memoryFs() { return m_applet->memoryFs(); }
    testing_support::MemoryPin& memoryPin() { return m_applet->memoryPin(); }
    testing_support::MemoryInfo& memoryInfo() { return m_applet->memoryInfo(); }

private:
    std::unique_ptr<testing_support::MemoryApplet> m_applet;
    bool* m_destroyed;
};

// The code of the bridge's own failure (a CAException that is no card error) that the call
// raised, or -1 when it raised nothing. A card error fails the running test.
template <typename Call>
long long bridgeRaised(Call&& call) {
    try {
        call();
    } catch (const libapdu::IException& e) {
        ADD_FAILURE() << "expected a bridge failure, got card error 0x" << std::hex << e.code();
        return -2;
    } catch (const CAException& e) {
        return e.m_code;
    }
    return -1;
}

}  // namespace bridge_testing

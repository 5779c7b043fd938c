// A token whose current applet is a MemoryApplet, so the token module can be driven without a
// card: tests reach the in-memory file system, PIN and information through it.
#pragma once

#include <memory>

#include "libapdu.h"
#include "support/memory_facets.h"

namespace bridge_testing {

class MemoryToken : public libapdu::IToken {
public:
    // `destroyed`, when given, is set once the token is deleted. The token owns `sender`, which
    // may be empty.
    explicit MemoryToken(bool* destroyed = nullptr,
                         std::unique_ptr<libapdu::ISender> sender = nullptr);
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
    libapdu::ISender* sender() override { return m_sender.get(); }
    // Counted, so that tests see when the bridge told the token to read its card afresh.
    void forgetCard() override { ++forgotten; }
    // Counted too; raises while failedSelections lasts, as when the card refuses the applet.
    void selectAppletAgain() override;

    int forgotten = 0;
    int selectedAgain = 0;
    int failedSelections = 0;

    testing_support::MemoryFS& memoryFs() { return m_applet->memoryFs(); }
    testing_support::MemoryPin& memoryPin() { return m_applet->memoryPin(); }
    testing_support::MemoryInfo& memoryInfo() { return m_applet->memoryInfo(); }

private:
    // Declared first so that, as in a real token, the sender goes before the applet.
    std::unique_ptr<libapdu::ISender> m_sender;
    std::unique_ptr<testing_support::MemoryApplet> m_applet;
    bool* m_destroyed;
};

}  // namespace bridge_testing

/*
 * Builds the in-memory applet over the sender the token owns. Applet selections are refused, and
 * reselection counts every call and fails as often as failedSelections says.
 */
#include "memory_token.h"

namespace bridge_testing {

MemoryToken::MemoryToken(bool* destroyed, std::unique_ptr<libapdu::ISender> sender)
    : m_sender(std::move(sender)),
      m_applet(new testing_support::MemoryApplet(m_sender.get())),
      m_destroyed(destroyed) {}

MemoryToken::~MemoryToken() {
    if (m_destroyed) *m_destroyed = true;
}

// The applet is fixed: selections have nothing to choose from.
bool MemoryToken::checkIfExist(libapdu::u16) { return false; }
void MemoryToken::selectApplet(libapdu::u16) { libapdu::Raise(0xFACE); }
void MemoryToken::switchToApplet(libapdu::u16) { libapdu::Raise(0xFACE); }
void MemoryToken::useAsApplet(libapdu::u16) { libapdu::Raise(0xFACE); }
void MemoryToken::switchToFileSystem(libapdu::u16) {}

void MemoryToken::selectAppletAgain() {
    ++selectedAgain;
    // With failedSelections 2, the first two calls raise and the third returns, while
    // selectedAgain counts all three.
    if (failedSelections == 0) return;
    --failedSelections;
    libapdu::Raise(0x6A82);
}

}  // namespace bridge_testing

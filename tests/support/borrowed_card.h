// A transport to a card that the test keeps, so that the card outlives the tokens over it and
// a second token can open the same card.
#pragma once

#include "libapdu.h"

namespace testing_support {

class BorrowedCard : public libapdu::ISender {
public:
    explicit BorrowedCard(libapdu::ISender& card) : m_card(card) {}
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override {
        m_card.send(command, answer);
        if (m_raiseAfterNext == 0) return;
        const libapdu::u16 code = m_raiseAfterNext;
        m_raiseAfterNext = 0;
        libapdu::Raise(code);
    }
    libapdu::bytes atr() override { return m_card.atr(); }

    // The next command reaches the card, whose answer is then lost: the transport raises
    // `code` through the library's hook, as a deliverable's sender does when a Java step of
    // the exchange fails (0xFFFF, or 0x6B00 over OpenCard Framework).
    void raiseAfterNext(libapdu::u16 code) { m_raiseAfterNext = code; }

private:
    libapdu::ISender& m_card;
    libapdu::u16 m_raiseAfterNext = 0;
};

}  // namespace testing_support

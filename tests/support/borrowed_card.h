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
    }
    libapdu::bytes atr() override { return m_card.atr(); }

private:
    libapdu::ISender& m_card;
};

}  // namespace testing_support

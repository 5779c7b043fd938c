/*
 * PlayedCard hands each command to the next queued step and keeps the commands and answer-buffer
 * sizes it received. TamperingSender forwards each command to another sender and then lets a
 * callback edit the answer.
 */
#include "sm_senders.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace smtest {

using libapdu::bytes;
using namespace testing_support;

PlayedCard::PlayedCard(std::string atrHex) : m_atr(hex(atrHex)) {}

PlayedCard::~PlayedCard() {
    // Step numbers in the messages count from 1.
    for (std::size_t i = m_next; i < m_steps.size(); ++i)
        ADD_FAILURE() << "step " << i + 1 << " of the played card was never reached";
}

PlayedCard& PlayedCard::then(Step step) {
    m_steps.push_back(std::move(step));
    return *this;
}

PlayedCard& PlayedCard::then(const std::string& commandHex, const std::string& answerHex) {
    const bytes expected = hex(commandHex);
    const bytes answer = hex(answerHex);
    return then([expected, answer](const bytes& command) {
        EXPECT_EQ(toHex(command), toHex(expected));
        return answer;
    });
}

void PlayedCard::send(const bytes& command, bytes& answer) {
    // The command is recorded before the step check, so sent() and bufferSizes() also hold an
    // unexpected command; in that case the answer is left as the caller passed it.
    m_sent.push_back(command);
    m_bufferSizes.push_back(answer.size());
    if (m_next >= m_steps.size()) {
        ADD_FAILURE() << "unexpected command " << toHex(command) << " after step "
                      << m_steps.size();
        return;
    }
    // The step's result replaces the buffer, whatever its size was.
    answer = m_steps[m_next++](command);
}

TamperingSender::TamperingSender(libapdu::ISender& inner, Tamper tamper)
    : m_inner(inner), m_tamper(std::move(tamper)) {}

void TamperingSender::send(const bytes& command, bytes& answer) {
    // The index is taken before recording, so the first command is 0; the callback runs after the
    // inner sender and sees its real answer.
    const std::size_t index = m_sent.size();
    m_sent.push_back(command);
    m_inner.send(command, answer);
    m_tamper(index, command, answer);
}

}  // namespace smtest

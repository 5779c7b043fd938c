// Stand-ins for a card in the secure-messaging tests: a card played step by step by the test,
// for exchanges whose commands carry random values, and a wrapper that lets a test spoil
// the answers of a simulated card.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "libapdu.h"

namespace smtest {

// Each command goes to the next step in line, which checks it and makes the answer. A
// command beyond the last step, or a step left unused at the end, fails the test.
class PlayedCard : public libapdu::ISender {
public:
    using Step = std::function<libapdu::bytes(const libapdu::bytes& command)>;

    explicit PlayedCard(std::string atrHex = "");
    ~PlayedCard() override;

    PlayedCard& then(Step step);
    // A step that expects exactly this command.
    PlayedCard& then(const std::string& commandHex, const std::string& answerHex);

    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    libapdu::bytes atr() override { return m_atr; }

    const std::vector<libapdu::bytes>& sent() const { return m_sent; }
    // The size of the answer buffer that came with each command.
    const std::vector<std::size_t>& bufferSizes() const { return m_bufferSizes; }

private:
    libapdu::bytes m_atr;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    std::vector<libapdu::bytes> m_sent;
    std::vector<std::size_t> m_bufferSizes;
};

// Every command goes on to the inner sender; the test then sees the answer, numbered from
// 0, and may change it.
class TamperingSender : public libapdu::ISender {
public:
    using Tamper =
        std::function<void(std::size_t index, const libapdu::bytes& command, libapdu::bytes& answer)>;

    TamperingSender(libapdu::ISender& inner, Tamper tamper);

    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    libapdu::bytes atr() override { return m_inner.atr(); }

    const std::vector<libapdu::bytes>& sent() const { return m_sent; }

private:
    libapdu::ISender& m_inner;
    Tamper m_tamper;
    std::vector<libapdu::bytes> m_sent;
};

}  // namespace smtest

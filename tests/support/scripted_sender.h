// A strict transcript of (expected command, answer) pairs standing in for a card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libapdu.h"

namespace testing_support {

class ScriptedSender : public libapdu::ISender {
public:
    struct Step {
        libapdu::bytes command;
        libapdu::bytes answer;
    };

    // Shared with the test, so the transcript can be checked after a token took the sender.
    struct Script {
        std::vector<Step> steps;
        std::size_t next = 0;
        libapdu::bytes atr;
        std::vector<libapdu::bytes> sent;
        int destroyed = 0;
        // The last owner to let go checks that the whole transcript was sent.
        ~Script();
    };

    ScriptedSender();
    explicit ScriptedSender(std::shared_ptr<Script> script);
    ~ScriptedSender() override;

    // Appends a step; both arguments are hexadecimal text.
    ScriptedSender& expect(const std::string& command, const std::string& answer);
    ScriptedSender& expect(const libapdu::bytes& command, const libapdu::bytes& answer);
    ScriptedSender& withAtr(const std::string& atr);

    // An unexpected command fails the running test, naming the step and both byte strings.
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    libapdu::bytes atr() override;

    std::shared_ptr<Script> script() const { return m_script; }

private:
    std::shared_ptr<Script> m_script;
};

}  // namespace testing_support

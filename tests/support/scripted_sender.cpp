#include "support/scripted_sender.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace testing_support {

ScriptedSender::ScriptedSender() : m_script(std::make_shared<Script>()) {}

ScriptedSender::ScriptedSender(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

// Counts releases in the shared script, so a test can see that a token let go of its sender.
ScriptedSender::~ScriptedSender() { ++m_script->destroyed; }

ScriptedSender& ScriptedSender::expect(const std::string& command, const std::string& answer) {
    return expect(hex(command), hex(answer));
}

ScriptedSender& ScriptedSender::expect(const libapdu::bytes& command,
                                       const libapdu::bytes& answer) {
    m_script->steps.push_back(Step{command, answer});
    return *this;
}

ScriptedSender& ScriptedSender::withAtr(const std::string& atr) {
    m_script->atr = hex(atr);
    return *this;
}

void ScriptedSender::send(const libapdu::bytes& command, libapdu::bytes& answer) {
    Script& s = *m_script;
    // Every command is recorded here, including ones refused below.
    s.sent.push_back(command);
    const std::size_t step = s.next;
    if (step >= s.steps.size()) {
        ADD_FAILURE() << "step " << step + 1 << ": unexpected command " << toHex(command)
                      << " after the end of the transcript";
        // Leave the caller's buffer as it was, as a transport that failed would.
        return;
    }
    const Step& expected = s.steps[step];
    if (expected.command != command) {
        ADD_FAILURE() << "step " << step + 1 << ": expected command " << toHex(expected.command)
                      << " but got " << toHex(command);
        return;
    }
    ++s.next;
    answer = expected.answer;
}

libapdu::bytes ScriptedSender::atr() { return m_script->atr; }

// Runs when the last owner (sender or test) releases the script; each step from `next` on is
// reported as never sent.
ScriptedSender::Script::~Script() {
    for (std::size_t i = next; i < steps.size(); ++i)
        ADD_FAILURE() << "step " << i + 1 << ": command " << toHex(steps[i].command)
                      << " was never sent";
}

}  // namespace testing_support

// An applet for key-object facets under test: the in-memory file system, PIN and
// information, a packing facet that records what it is given, and the facet itself over a
// scripted card for the commands the facet sends on its own.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/scripted_sender.h"

namespace crytest {

// Keeps the commands handed to sm and chain, and answers each from a queue of hexadecimal
// answers ("90 00" once the queue is empty). A queued empty string raises 0x6982 instead,
// as a card's refusal would.
class RecordingPack : public libapdu::IAppPack {
public:
    void sm(const libapdu::bytes& command, libapdu::bytes& answer) override {
        smCommands.push_back(command);
        answer = next();
    }
    void chain(const libapdu::bytes& command, libapdu::bytes& answer) override {
        chainCommands.push_back(command);
        answer = next();
    }
    void answer(const std::string& hexAnswer) { m_answers.push_back(hexAnswer); }

    std::vector<libapdu::bytes> smCommands;
    std::vector<libapdu::bytes> chainCommands;

private:
    libapdu::bytes next() {
        if (m_answers.empty()) return {0x90, 0x00};
        const std::string a = m_answers.front();
        m_answers.pop_front();
        if (a.empty()) libapdu::Raise(0x6982);
        return testing_support::hex(a);
    }
    std::deque<std::string> m_answers;
};

template <typename Facet>
class KeyApplet : public testing_support::MemoryApplet {
public:
    KeyApplet() : MemoryApplet(&card) {
        m_pack.reset(packing = new RecordingPack);
        m_crypto.reset(new Facet(this));
    }
    testing_support::ScriptedSender card;
    RecordingPack* packing;
};

}  // namespace crytest

#include "recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "seeded_random.h"
#include "support/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// fuzz/sm_answers.cpp's entry point, renamed where the recorder compiles it.
extern "C" int smAnswersTestOneInput(const std::uint8_t* data, std::size_t size);

namespace recorder {

namespace {

// Room for the input with every answer in it: the target reads the buffer in place while the
// answers go in, so it cannot move.
const std::size_t ROOM = std::size_t{1} << 22;

// What the secure-messaging target's card reads first: whether it answers as it is told, or
// wraps the content it is given as its family's card does.
const u8 ANSWER_AS_GIVEN = 0x00;
const u8 WRAP_GIVEN_CONTENT = 0x01;
// The end of an answer of the Java family's scheme to a protected command: 0D 08, the MAC
// and the status word. The target makes the MAC itself, over the nonce it sees.
const std::size_t JAVA_TRAILER = 12;
const std::size_t STATUS_WORD = 2;
// The most content the target's card wraps.
const std::size_t LONGEST_CONTENT = 600;

// The first bytes, enough to tell commands and answers apart.
std::string shown(const bytes& b) {
    const std::size_t MOST = 32;
    if (b.size() <= MOST) return testing_support::toHex(b);
    return testing_support::toHex(bytes(b.begin(), b.begin() + MOST)) + " ... (" +
           std::to_string(b.size()) + " bytes)";
}

bytes hostileCardInput(const bytes&, const bytes& answer) {
    return hostile::Card::inputFor(answer);
}

// An answer to a command protected under the Java family's scheme (CLA with bit 04 and a
// body, which carries the host's nonce) as the content the card wraps; anything else as it is.
bytes smAnswersInput(const bytes& command, const bytes& answer) {
    const bool isProtected = !command.empty() && (command[0] & 0x04) != 0 && command.size() > 7 &&
                             answer.size() >= JAVA_TRAILER;
    if (!isProtected) {
        bytes out{ANSWER_AS_GIVEN};
        const bytes given = hostile::Card::inputFor(answer);
        out.insert(out.end(), given.begin(), given.end());
        return out;
    }
    const bytes content(answer.begin(), answer.end() - JAVA_TRAILER);
    Script wrapped;
    wrapped.byte(WRAP_GIVEN_CONTENT).chunk(content, LONGEST_CONTENT);
    bytes out = wrapped.choices();
    out.insert(out.end(), answer.end() - STATUS_WORD, answer.end());
    return out;
}

class Recorder : public hostile::ExchangeObserver {
public:
    Recorder(const Target& target, simcards::SimulatedCard& card, const bytes& choices,
             bool verbose)
        : m_target(target),
          m_card(card),
          m_commandsBefore(card.commandCount()),
          m_buffer(ROOM, 0),
          m_length(choices.size()),
          m_verbose(verbose) {
        if (m_length > ROOM) throw std::length_error("script too long");
        std::copy(choices.begin(), choices.end(), m_buffer.begin());
    }

    void commandSent(Reader reader, const bytes& command, hostile::Input& input) override {
        if (reader != m_target.reader) return;
        bytes answer;
        m_card.send(command, answer);
        const bytes insertion = m_target.inputFor(command, answer);
        const std::size_t at = static_cast<std::size_t>(input.next() - m_buffer.data());
        if (at > m_length || insertion.size() > ROOM - m_length)
            throw std::length_error("input outgrows the room");
        std::memmove(&m_buffer[at + insertion.size()], &m_buffer[at], m_length - at);
        std::copy(insertion.begin(), insertion.end(),
                  m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
        m_length += insertion.size();
        input.lengthen(insertion.size());
        if (m_verbose)
            std::fprintf(stderr, "  #%zu @%zu > %s\n        < %s\n",
                         m_card.commandCount() - m_commandsBefore, at, shown(command).c_str(),
                         shown(answer).c_str());
    }

    bytes run(std::size_t scriptLength) {
        m_target.run(m_buffer.data(), scriptLength);
        return bytes(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_length));
    }

private:
    const Target& m_target;
    simcards::SimulatedCard& m_card;
    // The commands that made the card ready, before the recording's own.
    std::size_t m_commandsBefore;
    std::vector<u8> m_buffer;
    std::size_t m_length;
    bool m_verbose;
};

// Installed for one run of the target, and removed however the run ends.
class Installed {
public:
    explicit Installed(hostile::ExchangeObserver& observer) {
        hostile::exchangeObserver = &observer;
    }
    ~Installed() { hostile::exchangeObserver = nullptr; }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

}  // namespace

const Target HOSTILE_CARD = {"hostile_card", LLVMFuzzerTestOneInput,
                             hostile::ExchangeObserver::PLAIN, hostileCardInput};
const Target SM_ANSWERS = {"sm_answers", smAnswersTestOneInput, hostile::ExchangeObserver::WRAPPING,
                           smAnswersInput};

bytes record(const Target& target, const CardMaker& makeCard, const Script& script, bool verbose) {
    const SeededRandom seeded;
    const std::unique_ptr<simcards::SimulatedCard> card = makeCard();
    Recorder recorder(target, *card, script.choices(), verbose);
    const Installed installed(recorder);
    return recorder.run(script.choices().size());
}

}  // namespace recorder

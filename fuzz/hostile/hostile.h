// What the hostile-card fuzz target and the families' operations share: the fuzz input as a
// reader of choices and card answers, a card whose every answer (and answer-to-reset) comes
// from that input, and the registry through which each family's file adds the operations the
// target may run on an opened token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libapdu.h"

namespace hostile {

// The fuzz input, read front to back. Once it is used up every read gives zeros or nothing.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

    bool empty() const { return m_left == 0; }
    libapdu::u8 byte();
    // Two bytes, high first.
    libapdu::u16 word();
    bool flag() { return (byte() & 1) != 0; }
    // One of n choices, 0 to n - 1; n must not be 0.
    std::size_t choose(std::size_t n) { return byte() % n; }
    // The next n bytes, fewer when the input ends first.
    libapdu::bytes take(std::size_t n);
    // A byte string of at most `limit` bytes whose length the input gives: one length byte,
    // or two when the limit needs them.
    libapdu::bytes chunk(std::size_t limit);

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

// A card that says whatever the input says. Each answer starts with one byte:
//   00 to FC  that many answer bytes follow (status word included, if any);
//   FD        two length bytes follow, then that many answer bytes (at most 65538);
//   FE        the transport leaves the caller's answer buffer as it was;
//   FF        the transport fails, as the bridge's senders do when Java throws (0xFFFF).
// A used-up input is a card that has gone: every further exchange fails.
class Card : public libapdu::ISender {
public:
    // The answer-to-reset is read from the input now (see atrFrom).
    explicit Card(Input& input);
    // A second transport on the same card, as the bridge makes for the chip-data read.
    Card(Input& input, libapdu::bytes atr);

    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    libapdu::bytes atr() override { return m_atr; }
    // Reader control requests are answered like commands: the output comes from the input.
    void control(libapdu::u32 code, const libapdu::bytes& in, libapdu::bytes& out) override;

    std::size_t exchanges() const { return m_exchanges; }
    // The command of the last exchange, for operations whose card wraps its answers.
    const libapdu::bytes& lastCommand() const { return m_lastCommand; }

    // One byte picks a known model's answer-to-reset, so the families recognised by it are
    // reachable; any other value takes up to 36 raw bytes from the input.
    static libapdu::bytes atrFrom(Input& input);

private:
    Input& m_input;
    libapdu::bytes m_atr;
    libapdu::bytes m_lastCommand;
    std::size_t m_exchanges = 0;
};

// What an operation works on: the opened token and the input it takes its arguments from.
struct Session {
    libapdu::IToken& token;
    Input& input;
};

typedef void (*Operation)(Session&);

// Makes `operation` one of the things the target may do with a token whose current applet
// is `appletId`. Each family's file under fuzz/hostile/ defines its operations and registers
// each with one static Registration; nothing else needs to change.
class Registration {
public:
    Registration(libapdu::u16 appletId, const char* name, Operation operation);
};

struct Registered {
    libapdu::u16 appletId;
    const char* name;
    Operation operation;
};

// The operations registered for the applet, in the order of their names, so that a given
// input picks the same operation whatever order the files were linked in.
std::vector<Registered> operationsOf(libapdu::u16 appletId);

}  // namespace hostile

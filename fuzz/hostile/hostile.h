// What the hostile-card fuzz target and the families' operations share: the fuzz input as a
// reader of choices and card answers, a card whose every answer (and answer-to-reset) comes
// from that input, and the registry through which each family's file adds the operations the
// target may run on an opened token: the common ones (fuzz/hostile/common.cpp), drawn from a
// description of the family, and the family's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    // Mostly a value below `range`, now and then any byte.
    libapdu::u8 mostlyBelow(libapdu::u8 range) {
        return flag() ? byte() : static_cast<libapdu::u8>(choose(range));
    }
    // A length of at most `limit`: one byte of the input, or two when the limit needs them.
    std::size_t length(std::size_t limit);
    // The next n bytes, fewer when the input ends first.
    libapdu::bytes take(std::size_t n);
    // A byte string of at most `limit` bytes whose length the input gives: one length byte,
    // or two when the limit needs them.
    libapdu::bytes chunk(std::size_t limit);

    // For the seed recorder, which runs the target over a buffer of its own and puts bytes
    // into it as the target reads: where the next byte is read from, and the input made
    // longer by the n bytes put in there.
    const std::uint8_t* next() const { return m_data; }
    void lengthen(std::size_t n) { m_left += n; }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
};

// Told of each command a card of the input is sent, before the card reads its answer from
// the input. Only the seed recorder (fuzz/recorder/) installs one, to put a simulated card's
// answer into the input where it is about to be read; fuzz runs have none.
class ExchangeObserver {
public:
    // The card that reads the answer: a plain Card, or the secure-messaging target's, which
    // first reads whether to wrap the answer and hands those it does not wrap to a plain Card.
    enum Reader { PLAIN, WRAPPING };

    virtual void commandSent(Reader reader, const libapdu::bytes& command, Input& input) = 0;

protected:
    ~ExchangeObserver() = default;
};
extern ExchangeObserver* exchangeObserver;

inline void announceCommand(ExchangeObserver::Reader reader, const libapdu::bytes& command,
                            Input& input) {
    if (exchangeObserver != nullptr) exchangeObserver->commandSent(reader, command, input);
}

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

    // The inverses, for writing inputs: the byte that picks the model's answer-to-reset, and
    // what the input holds for the card to give `answer` (at most 0xFFFF bytes).
    static libapdu::u8 modelChoice(const libapdu::TTokenType& model);
    static libapdu::bytes inputFor(const libapdu::bytes& answer);

private:
    Input& m_input;
    libapdu::bytes m_atr;
    libapdu::bytes m_lastCommand;
    std::size_t m_exchanges = 0;
};

// Every applet the library knows, probed by the bridge or not; the hostile-card target's own
// opening of a token picks one by its index.
inline constexpr libapdu::u16 APPLET_IDS[] = {0x1001, 0x1002, 0x2001, 0x2002, 0x2101,
                                              0x2202, 0x2203, 0x2204, 0x2205, 0x2206};

// What the common operations draw from the input on one family's applet, and which groups of
// them the family takes. A family file fills one in (see Common), changing what differs from
// the values most families share.
struct Family {
    enum Group : unsigned { FILES = 1, INFORMATION = 2, PIN = 4, LABEL = 8, KEYS = 16, ALL = 31 };
    // A directory of key objects, and the FID its objects are numbered from.
    struct KeyPlace {
        libapdu::path directory;
        libapdu::u16 firstFid;
    };

    unsigned groups = ALL;
    // Where a path may start, besides the current directory.
    std::vector<libapdu::path> roots = {{0x3F00}};
    // Identifiers, file types and access bytes the family gives meaning to; any other value
    // from the input is taken as well. The file types are those of the library's
    // descriptors (file 1, directory 2) and their neighbours.
    std::vector<libapdu::u16> fids;
    std::vector<libapdu::u8> fileTypes = {0, 1, 2, 3};
    std::vector<libapdu::u8> accessRights;
    // A little past what the family takes, so that its refusals are reached too.
    std::size_t largestFile = 0xFFFF;
    std::size_t largestTransfer = 700;
    std::size_t longestPin = 48;
    std::size_t longestLabel = 40;
    std::size_t mostRandom = 0xFF;
    libapdu::u8 listKinds = 4;
    std::vector<KeyPlace> keyPlaces;
};

// What an operation works on: the opened token, the input it takes its arguments from, and
// the description of the applet's family.
struct Session {
    libapdu::IToken& token;
    Input& input;
    const Family& family;
};

typedef void (*Operation)(Session&);

// Makes `operation` one of the things the target may do with a token whose current applet
// is `appletId`. Each family's file under fuzz/hostile/ defines its operations and registers
// each with one static Registration; nothing else needs to change.
class Registration {
public:
    Registration(libapdu::u16 appletId, const char* name, Operation operation);
};

// Gives the applet the common operations of the groups its family takes (file system,
// information, PIN, label, key objects), named "<prefix>_<operation>", and makes `describe`
// the description its operations see. `describe` runs when the target first needs it, after
// the library's own constants are ready, so it may use them.
class Common {
public:
    Common(libapdu::u16 appletId, const char* prefix, Family (*describe)());
};

struct Registered {
    libapdu::u16 appletId;
    std::string name;
    Operation operation;
};

// The operations registered for the applet, common and the family's own, in the order of
// their names, so that a given input picks the same operation whatever order the files were
// linked in. Two operations of one name on one applet stop the target at once.
const std::vector<Registered>& operationsOf(libapdu::u16 appletId);
// The applet's description; a plain one where no family describes it.
const Family& familyOf(libapdu::u16 appletId);

// The common operations of the groups, each under its name without the family's prefix.
struct CommonOperation {
    Family::Group group;
    const char* name;
    Operation operation;
};
const std::vector<CommonOperation>& commonOperations();

// Arguments as the common operations draw them, for the families' own operations.
libapdu::u16 fidFrom(Session& s);
libapdu::path pathFrom(Session& s);
libapdu::CFileInfo fileInfoFrom(Session& s);
// One of the PIN facet's own paths, no path, or a path from the input.
libapdu::path pinPathFrom(Session& s);

}  // namespace hostile

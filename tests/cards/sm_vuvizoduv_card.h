// The card side of the Vuvizoduv secure messaging. Each protected command starts with a
// Diffie-Hellman exchange: 80 48 00 80 hands out the group (objects 80 g, 81 p, 82 y);
// 80 86 00 00 takes the host's public value and answers 32 random bytes R, which the card
// mixes with the shared secret into an encryption key and a MAC key. Protected pieces
// (CLA with bits 0C, chained with bit 10) carry their data encrypted in object 87 and a
// retail MAC over a one-byte sequence counter in object 8E; 80 86 FF FF ends the session.
// Plain commands may be chained too, and answers longer than one chunk are announced with
// 61xx and fetched with GET RESPONSE.
#pragma once

#include <functional>

#include "cards/command.h"
#include "cards/response.h"

namespace simcards {

class VuvizoduvSecureChannel {
public:
    using Inner = std::function<Response(const Command&)>;

    // Offers the 1024-bit group of dhPrime1024 with generator 2.
    VuvizoduvSecureChannel();
    ~VuvizoduvSecureChannel();
    VuvizoduvSecureChannel(const VuvizoduvSecureChannel&) = delete;
    VuvizoduvSecureChannel& operator=(const VuvizoduvSecureChannel&) = delete;

    // The group of the following key agreements, big-endian.
    void setGroup(libapdu::bytes p, libapdu::bytes g);
    // The most data one answer carries; the rest waits for GET RESPONSE. At most 256.
    void setAnswerChunk(std::size_t n);
    // A faulty card that goes round: an answer longer than one chunk never ends. GET RESPONSE
    // hands it out over and over, each time a whole chunk, and announces more.
    void setAnswersGoingRound(bool on) { m_answersGoingRound = on; }

    // Takes the key agreement, protected and chained pieces, GET RESPONSE and the closing
    // command; hands every other command, and every command once unwrapped and
    // reassembled, to `inner`.
    Response process(const Command& command, const Inner& inner);

    // The last command that `inner` executed after unwrapping or reassembling.
    const Command& lastPlainCommand() const { return m_lastPlain; }
    // Whether the command that `inner` is executing came under secure messaging.
    bool innerIsProtected() const { return m_innerProtected; }
    std::size_t protectedCommands() const { return m_protectedCount; }
    std::size_t closedSessions() const { return m_closedCount; }
    bool sessionOpen() const { return m_open; }

private:
    Response offerGroup(const Command& command);
    Response agree(const Command& command);
    Response close();
    Response protectedPiece(const Command& command, const Inner& inner);
    Response plainPiece(const Command& command, const Inner& inner);
    // Runs the reassembled command, or keeps the piece when more of it is to come.
    Response collect(const Command& piece, libapdu::u8 cla, const libapdu::bytes& data,
                     bool more, const Inner& inner);
    Response getResponse(const Command& command);
    // Sends what fits one chunk and keeps the rest for GET RESPONSE.
    Response deliver(Response answer);
    // On a card going round: what is left to fetch never runs short of a chunk.
    void goRound();
    void endSession();
    void dropChain();

    libapdu::bytes m_p;
    libapdu::bytes m_g;
    // The card's exponent between the two key-agreement commands.
    libapdu::bytes m_secret;
    bool m_open = false;
    libapdu::bytes m_encKey;
    libapdu::bytes m_macKey;
    unsigned m_counter = 0;

    bool m_chaining = false;
    bool m_chainProtected = false;
    libapdu::u8 m_chainIns = 0;
    libapdu::u8 m_chainP1 = 0;
    libapdu::u8 m_chainP2 = 0;
    libapdu::bytes m_chainData;

    libapdu::bytes m_pending;
    libapdu::u16 m_pendingSw = 0x9000;
    std::size_t m_chunk = 256;
    bool m_answersGoingRound = false;
    // The whole answer that a card going round starts again.
    libapdu::bytes m_roundAnswer;

    Command m_lastPlain;
    bool m_innerProtected = false;
    std::size_t m_protectedCount = 0;
    std::size_t m_closedCount = 0;
};

}  // namespace simcards

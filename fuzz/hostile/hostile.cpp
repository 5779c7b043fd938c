/*
 * Reads the fuzz input front to back and builds a card on it that takes every answer, and its
 * answer-to-reset, from that input. Input hands out zeros or empty strings once its bytes run out.
 * Before reading each answer, Card::send tells the observer of the command, if one is installed.
 * modelChoice and inputFor write the bytes that atrFrom and send read back, so recorded seeds
 * replay the same exchanges.
 */
#include "hostile.h"

#include <algorithm>
#include <stdexcept>

namespace hostile {

// Null in fuzz runs; announceCommand calls through it only when something has set it.
ExchangeObserver* exchangeObserver = nullptr;

namespace {

const libapdu::u8 LONG_ANSWER = 0xFD;
const libapdu::u8 UNTOUCHED = 0xFE;
const libapdu::u8 TRANSPORT_FAILURE = 0xFF;
const std::size_t LONGEST_ANSWER = 65536 + 2;
const std::size_t LONGEST_ATR = 36;
// What the bridge's senders raise when the Java side of an exchange fails.
const libapdu::u16 SENDER_FAILURE = 0xFFFF;

const libapdu::TTokenType* const KNOWN_MODELS[] = {
    &libapdu::TTokenType::TBrennicKaro,        &libapdu::TTokenType::TBrennicVelt16,
    &libapdu::TTokenType::TBrennicVelt32,      &libapdu::TTokenType::TBrennicVelt42,
    &libapdu::TTokenType::TBrennicVelt42b,     &libapdu::TTokenType::TBrennicJava10,
    &libapdu::TTokenType::TBrennicJava10b,     &libapdu::TTokenType::TRoziraVUVizoduv,
    &libapdu::TTokenType::TRoziraQuorvel,      &libapdu::TTokenType::TRoziraQuorvelEMVT0,
    &libapdu::TTokenType::TRoziraQuorvelEMVT1, &libapdu::TTokenType::TRoziraQuorvelLT,
};
// With twelve models listed, choice bytes 0 to 11 pick a model's answer-to-reset.
const std::size_t KNOWN_MODEL_COUNT = sizeof KNOWN_MODELS / sizeof KNOWN_MODELS[0];

}  // namespace

libapdu::u8 Input::byte() {
    if (m_left == 0) return 0;
    --m_left;
    return *m_data++;
}

libapdu::u16 Input::word() {
    const libapdu::u16 high = byte();
    // The high byte is read into its own variable first, because the two byte() calls within one
    // expression would be unsequenced.
    return static_cast<libapdu::u16>((high << 8) | byte());
}

libapdu::bytes Input::take(std::size_t n) {
    n = std::min(n, m_left);
    libapdu::bytes out(m_data, m_data + n);
    m_data += n;
    m_left -= n;
    return out;
}

std::size_t Input::length(std::size_t limit) {
    // With a limit of 300, the bytes 01 F4 give 500, which is cut to 300.
    const std::size_t wanted = limit > 0xFF ? word() : byte();
    return std::min(wanted, limit);
}

libapdu::bytes Input::chunk(std::size_t limit) { return take(length(limit)); }

Card::Card(Input& input) : m_input(input), m_atr(atrFrom(input)) {}

Card::Card(Input& input, libapdu::bytes atr) : m_input(input), m_atr(std::move(atr)) {}

void Card::send(const libapdu::bytes& command, libapdu::bytes& answer) {
    announceCommand(ExchangeObserver::PLAIN, command, m_input);
    ++m_exchanges;
    m_lastCommand = command;
    // The command is counted and kept even when the exchange then fails.
    if (m_input.empty()) libapdu::Raise(SENDER_FAILURE);
    const libapdu::u8 kind = m_input.byte();
    if (kind == TRANSPORT_FAILURE) libapdu::Raise(SENDER_FAILURE);
    if (kind == UNTOUCHED) return;
    // For example, FD 01 00 asks for 256 answer bytes; take gives fewer if the input ends first.
    const std::size_t length =
        kind == LONG_ANSWER ? std::min<std::size_t>(m_input.word(), LONGEST_ANSWER) : kind;
    answer = m_input.take(length);
}

void Card::control(libapdu::u32, const libapdu::bytes&, libapdu::bytes& out) {
    out = m_input.chunk(0xFF);
}

libapdu::bytes Card::atrFrom(Input& input) {
    const std::size_t choice = input.byte();
    if (choice < KNOWN_MODEL_COUNT) {
        const libapdu::TTokenType& model = *KNOWN_MODELS[choice];
        return libapdu::bytes(model.atr, model.atr + model.atrLength);
    }
    // A choice of 0x40 (64) takes 64 % 37 = 27 raw bytes.
    return input.take(choice % (LONGEST_ATR + 1));
}

libapdu::u8 Card::modelChoice(const libapdu::TTokenType& model) {
    const auto known = std::find(std::begin(KNOWN_MODELS), std::end(KNOWN_MODELS), &model);
    if (known == std::end(KNOWN_MODELS)) throw std::invalid_argument("not a known model");
    // The index is the byte that atrFrom reads to pick this model.
    return static_cast<libapdu::u8>(known - std::begin(KNOWN_MODELS));
}

libapdu::bytes Card::inputFor(const libapdu::bytes& answer) {
    libapdu::bytes out;
    // Short answers carry their size in the kind byte: 90 00 becomes 02 90 00, while 300 bytes
    // become FD 01 2C followed by the answer.
    if (answer.size() < LONG_ANSWER) {
        out.push_back(static_cast<libapdu::u8>(answer.size()));
    } else if (answer.size() <= 0xFFFF) {
        out = {LONG_ANSWER, static_cast<libapdu::u8>(answer.size() >> 8),
               static_cast<libapdu::u8>(answer.size() & 0xFF)};
    } else {
        throw std::length_error("answer too long for the input");
    }
    out.insert(out.end(), answer.begin(), answer.end());
    return out;
}

}  // namespace hostile

#include "cards/emulator/emulated_slot.h"

#include <exception>
#include <utility>

#include "cards/card_factory.h"
#include "cards/command.h"
#include "cards/emulator/vpcd_protocol.h"
#include "cards/response.h"

namespace emulator {

namespace {

// A card whose simulation fails answers as a card in trouble does, never not at all.
const libapdu::u16 CARD_FAILURE = 0x6F00;

}  // namespace

std::string toHex(const libapdu::bytes& data) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (libapdu::u8 b : data) {
        out.push_back(DIGITS[b >> 4]);
        out.push_back(DIGITS[b & 0x0F]);
    }
    return out;
}

EmulatedSlot::EmulatedSlot(const std::string& family) { insert(family); }

void EmulatedSlot::insert(const std::string& family) {
    m_card = simcards::makeCard(family);
    m_family = family;
    m_wantLe = false;
    m_leAid.clear();
    m_answers.clear();
}

void EmulatedSlot::wantLeOnSelect(libapdu::bytes aid, libapdu::u8 le) {
    m_leAid = std::move(aid);
    m_le = le;
    m_wantLe = true;
}

void EmulatedSlot::answerWith(libapdu::bytes command, libapdu::bytes answer) {
    m_answers[std::move(command)] = std::move(answer);
}

libapdu::bytes EmulatedSlot::answer(const libapdu::bytes& message) {
    switch (requestOf(message)) {
        case ReaderRequest::Atr: return m_card->atr();
        case ReaderRequest::Apdu: return exchange(message);
        // Power and reset leave the simulated card as it is (it has no way to forget its
        // selection or a login); the tests start afresh by inserting a new card.
        case ReaderRequest::PowerOff:
        case ReaderRequest::PowerOn:
        case ReaderRequest::Reset:
        case ReaderRequest::Unknown: return {};
    }
    return {};
}

libapdu::bytes EmulatedSlot::exchange(const libapdu::bytes& command) {
    m_transcript.push_back(toHex(command));
    const auto chosen = m_answers.find(command);
    if (chosen != m_answers.end()) return chosen->second;
    if (wantsLe(command)) return simcards::toAnswer(simcards::status(0x6C00 | m_le));
    try {
        libapdu::bytes out;
        m_card->send(command, out);
        return out;
    } catch (const std::exception&) {
        return simcards::toAnswer(simcards::status(CARD_FAILURE));
    }
}

bool EmulatedSlot::wantsLe(const libapdu::bytes& command) const {
    if (!m_wantLe) return false;
    simcards::Command c;
    if (!simcards::parseCommand(command, c)) return false;
    return c.cla == 0x00 && c.ins == 0xA4 && c.p1 == 0x04 && !c.hasLe && c.data == m_leAid;
}

std::vector<std::string> EmulatedSlot::takeTranscript() {
    std::vector<std::string> out;
    out.swap(m_transcript);
    return out;
}

}  // namespace emulator

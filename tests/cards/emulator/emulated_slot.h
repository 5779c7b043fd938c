// One slot of the virtual reader: the simulated card it holds, what the card received, and
// what the tests ask of a card beyond its family's own: chosen answers to chosen commands,
// and wanting an Le on a SELECT.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cards/simulated_card.h"
#include "libapdu.h"

namespace emulator {

class EmulatedSlot {
public:
    // The slot holds a card from the start: the driver must find one whenever it asks.
    explicit EmulatedSlot(const std::string& family);

    // A new card of the family takes the place of the one held; nothing of the old stays.
    // The reader is not told: the caller resets the card to have the new ATR read.
    void insert(const std::string& family);
    const std::string& family() const { return m_family; }

    // From now on a SELECT of `aid` that carries no Le is answered 6C `le`, as a card does
    // that wants to be asked for its answer's length; with an Le the SELECT reaches the card.
    void wantLeOnSelect(libapdu::bytes aid, libapdu::u8 le);

    // From now on the card answers exactly this command with exactly these bytes.
    void answerWith(libapdu::bytes command, libapdu::bytes answer);

    // The answer to one message of the reader driver; empty for those that take none.
    libapdu::bytes answer(const libapdu::bytes& message);

    // The commands received since the last call, as upper-case hexadecimal text.
    std::vector<std::string> takeTranscript();

private:
    libapdu::bytes exchange(const libapdu::bytes& command);
    bool wantsLe(const libapdu::bytes& command) const;

    std::string m_family;
    std::unique_ptr<simcards::SimulatedCard> m_card;
    libapdu::bytes m_leAid;
    libapdu::u8 m_le = 0;
    bool m_wantLe = false;
    std::map<libapdu::bytes, libapdu::bytes> m_answers;
    std::vector<std::string> m_transcript;
};

std::string toHex(const libapdu::bytes& data);

}  // namespace emulator

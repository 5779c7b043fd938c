/*
 * Builds the pieces that scenarios are made of. Card makers give a family's simulated card, either
 * plain or set to fail or lose an answer at a chosen command. Script steps append operations
 * together with the choices their arguments read.
 */
#include "scenario_steps.h"

#include "cards/card_factory.h"
#include "token/datastore/card_faults.h"

namespace recorder {

const libapdu::path CONTAINERS = {0x3F00, 0xE00E, 0x0B00};

CardMaker plain(const char* family) {
    return [family] { return simcards::makeCard(family); };
}

CardMaker failing(CardMaker ready, std::size_t at, u16 sw, Failure how) {
    return [ready, at, sw, how] {
        auto card = ready();
        // The card's count is taken after ready(), so `at` counts only the commands sent after the
        // card was made ready, which matches how the verbose output numbers them.
        if (how == ANSWER_LOST)
            card->loseAnswerAt(card->commandCount() + at, sw);
        else
            card->failAt(card->commandCount() + at, sw);
        return card;
    };
}

CardMaker failingInTurn(CardMaker ready, std::vector<Fault> faults) {
    return [ready, faults] {
        auto card = ready();
        datastore_session::CardFaults inTurn(*card);
        for (const Fault& f : faults) {
            if (f.how == ANSWER_LOST)
                inTurn.loseAnswer(f.is, f.sw);
            else
                inTurn.fail(f.is, f.sw);
        }
        return card;
    };
}

Script& readWhole(Script& s, const char* op) { return s.op(op).flag(true).flag(false); }

Script& informationQueries(Script& s, const std::string& prefix) {
    s.op(prefix + "_info_version").byte(0);
    s.op(prefix + "_info_id").flag(false).byte(0);
    s.op(prefix + "_info_colour");
    s.op(prefix + "_info_fips");
    // The memory query is recorded once with each flag value, so both of its choices appear in the
    // seed.
    s.op(prefix + "_info_memory").flag(true);
    s.op(prefix + "_info_memory").flag(false);
    s.op(prefix + "_info_value").flag(false).byte(0);
    return s.op(prefix + "_info_random").length(8, &hostile::Family::mostRandom);
}

Script& containerWalk(Script& s, const std::string& prefix, u16 container, u16 file,
                      const bytes& data) {
    s.op(prefix + "_container").fid(container).flag(true).fid(file);
    return s.data(data).flag(true).flag(false).flag(true);
}

// The flag tells the operation whether a second PIN follows; a null `fresh` writes false and no
// second PIN.
Script& bridgeLogin(Script& s, const std::string& op, const char* pin, const char* fresh) {
    s.op(op).pin(pin).flag(fresh != nullptr);
    if (fresh) s.pin(fresh);
    return s;
}

}  // namespace recorder

// Recording an input: the target runs over the script's choices while a simulated card answers
// each command it sends, and each answer goes into the input at the place where the target's
// card reads it next. The input that comes out makes the target do the same again, the card's
// answers now coming from the input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "cards/simulated_card.h"
#include "script.h"

namespace recorder {

// A fuzz target the recorder runs: its entry point, its corpus folder, the card of the
// target that reads answers, and how an exchange's answer is written for that card.
struct Target {
    const char* corpus;
    int (*run)(const std::uint8_t* data, std::size_t size);
    hostile::ExchangeObserver::Reader reader;
    bytes (*inputFor)(const bytes& command, const bytes& answer);
};
extern const Target HOSTILE_CARD;
extern const Target SM_ANSWERS;

using CardMaker = std::function<std::unique_ptr<simcards::SimulatedCard>()>;

// The input; throws when it outgrows the recorder's room. With `verbose`, each exchange is
// printed to stderr, numbered from 1 after the commands that made the card ready, as a
// scenario names the command its card is to fail.
bytes record(const Target& target, const CardMaker& makeCard, const Script& script, bool verbose);

}  // namespace recorder

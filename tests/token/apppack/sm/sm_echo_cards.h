// Simulated cards whose applet, besides its family's commands, knows three test commands
// that the secure-messaging round trips send under protection:
//   INS E0 answers the command data unchanged;
//   INS E1 answers P1 P2 (a 16-bit count) bytes of pattern(count, 0xE1);
//   INS E2 answers the status word P1 P2 without data.
#pragma once

#include <memory>

#include "cards/applet_java.h"
#include "cards/applet_minsa.h"
#include "cards/applet_velt.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/simulated_card.h"

namespace smtest {

const char* const VELT_ATR = "3B F2 18 00 00 C1 0A 31 FE 55 C8 06 00";

// n bytes that differ from one position to the next and from one seed to another.
libapdu::bytes pattern(std::size_t n, libapdu::u8 seed);

std::unique_ptr<simcards::SimulatedCard> echoJavaCard();
std::unique_ptr<simcards::SimulatedCard> echoMinsaCard();
std::unique_ptr<simcards::SimulatedCard> echoVeltCard();
std::unique_ptr<simcards::SimulatedCard> echoVuvizoduvCard();

}  // namespace smtest

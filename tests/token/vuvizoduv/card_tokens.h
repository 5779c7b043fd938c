// Tokens of the library over one simulated Vuvizoduv card, opened the way the bridge opens
// them: the applet selected, no start-up. Several may share the card, as the tokens of the
// provider's handles do.
#pragma once

#include <memory>
#include <string>

#include "cards/simulated_card.h"
#include "libapdu.h"

namespace vuvtest {

std::unique_ptr<libapdu::IToken> tokenOn(simcards::SimulatedCard& card);

// The facets of a token, for the multi-step helpers of the library.
libapdu::CAdapter adapterOf(libapdu::IToken& token);

// As the bridge logs in: the user PIN selected, then proved.
void loginUser(libapdu::IToken& token, const std::string& pin = "1234");

// Whether the call failed, by a card error or by a broken transport.
template <class Call>
bool fails(Call&& call) {
    try {
        call();
    } catch (...) {
        return true;
    }
    return false;
}

}  // namespace vuvtest

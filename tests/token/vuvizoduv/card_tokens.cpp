/*
 * Opens library tokens over a simulated card through a BorrowedCard sender, switched straight to
 * applet 0x2101. adapterOf copies a token's five facets into one CAdapter, and loginUser selects
 * the user PIN's path before logging in.
 */
#include "card_tokens.h"

#include "support/borrowed_card.h"

using namespace libapdu;

namespace vuvtest {

std::unique_ptr<IToken> tokenOn(simcards::SimulatedCard& card) {
    std::unique_ptr<ISender> sender(new testing_support::BorrowedCard(card));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->switchToApplet(0x2101);
    return token;
}

CAdapter adapterOf(IToken& token) {
    CAdapter a;
    a.fs = token.fs();
    a.pin = token.pin();
    a.info = token.info();
    a.crypto = token.crypto();
    a.label = token.label();
    return a;
}

void loginUser(IToken& token, const std::string& pin) {
    token.pin()->select(token.pin()->pathUser());
    token.pin()->login(bytes(pin.begin(), pin.end()));
}

}  // namespace vuvtest

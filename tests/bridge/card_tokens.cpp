/*
 * Opens tokens on simulated cards as the bridge does: each token talks to the card over its own
 * borrowed link, the probe chooses the applet using a factory of further links onto the same card,
 * and the token then switches to that applet. createProbedToken does this inside a creation turn
 * on the card and registers the token before telling the turn what it made.
 */
#include "card_tokens.h"

#include <stdexcept>

#include "TokenProbe.h"
#include "support/borrowed_card.h"

namespace bridge_testing {

namespace {

// What the deliverables raise when no probed family answers.
const libapdu::u16 NO_APPLET = 0xFFFF;

}  // namespace

const std::vector<ProbedFamily>& probedFamilies() {
    // Built once, on first use.
    static const std::vector<ProbedFamily> families = {
        {"DataStore", L"1234"}, {"Velt16", L"1234"}, {"Velt42", L"1234"},
        {"Java", L"1234"},      {"Minsa", L"1234"},  {"Vuvizoduv", L"1234"},
        {"Gost", L"123456"},    {"Gost2", L"123456"},
    };
    return families;
}

const ProbedFamily& probedFamily(const std::string& card) {
    for (const ProbedFamily& family : probedFamilies())
        if (card == family.card) return family;
    // A card name that matches no family stops the test here.
    throw std::invalid_argument("the bridge probes no family with the card " + card);
}

std::unique_ptr<libapdu::IToken> openProbedToken(simcards::SimulatedCard& card,
                                                 libapdu::u16* chosen) {
    std::unique_ptr<libapdu::ISender> link(new testing_support::BorrowedCard(card));
    std::unique_ptr<libapdu::IToken> token = libapdu::IToken::create(link);
    // Captures the card by reference, so the card must outlive the factory.
    const BRNC::APDUSupport::SenderFactory chipReader = [&card] {
        return std::unique_ptr<libapdu::ISender>(new testing_support::BorrowedCard(card));
    };
    const libapdu::u16 applet = BRNC::APDUSupport::ChooseApplet(*token, chipReader, NO_APPLET);
    token->switchToApplet(applet);
    if (chosen) *chosen = applet;
    return token;
}

void createProbedToken(BRNC::APDUSupport::CAPDUTokenModule& module,
                       BRNC::APDUSupport::ICardIdentity& identity, jobject cardObject,
                       simcards::SimulatedCard& card, long long key) {
    using BRNC::APDUSupport::CCardTurn;
    // The turn is taken before the probe, so the probe's exchanges with the card happen inside it.
    CCardTurn turn(module.cards(), identity, cardObject, CCardTurn::Kind::Creation);
    libapdu::u16 applet = 0;
    std::unique_ptr<libapdu::IToken> opened = openProbedToken(card, &applet);
    // release hands ownership from the unique_ptr to the module's sh_ptr.
    module.RegisterToken(key, sh_ptr<libapdu::IToken>(opened.release()), applet);
    turn.madeToken(key, applet);
}

}  // namespace bridge_testing

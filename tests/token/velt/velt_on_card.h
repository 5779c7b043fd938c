// A Velt applet of the library over a stateful simulated Velt card, for round trips.
#pragma once

#include <memory>
#include <string>

#include "applet_velt.h"
#include "cards/applet_velt.h"
#include "cards/card_factory.h"
#include "cards/simulated_card.h"
#include "support/hex.h"

namespace velt_card {

struct OnCard {
    std::unique_ptr<simcards::SimulatedCard> card;
    simcards::VeltApplet* velt = nullptr;
    std::unique_ptr<libapdu::CAppletVelt> applet;

    // A card of the factory ("Velt16", "Velt42Fips", ...).
    explicit OnCard(const std::string& family) : card(simcards::makeCard(family)) { open(); }
    // Any model in either mode, the factory's or not.
    OnCard(const char* atr, bool velt4, bool fips)
        : card(std::make_unique<simcards::SimulatedCard>(testing_support::hex(atr))) {
        card->setNativeApplet(std::make_unique<simcards::VeltApplet>(velt4, fips));
        open();
    }

    libapdu::IAppFS& fs() { return *applet->fs(); }
    libapdu::IAppInfo& info() { return *applet->info(); }
    libapdu::IAppPin& pin() { return *applet->pin(); }
    libapdu::IAppPack& pack() { return *applet->pack(); }
    libapdu::CAdapter adapter() { return libapdu::AppletToAdapter(applet.get()); }

    // As the bridge logs in: the user PIN selected, then proved.
    void login(const std::string& text) {
        pin().select(pin().pathUser());
        pin().login(libapdu::bytes(text.begin(), text.end()));
    }
    // As the bridge changes the PIN.
    void changePin(const std::string& old, const std::string& fresh) {
        login(old);
        pin().select(pin().pathUser());
        pin().change(libapdu::bytes(fresh.begin(), fresh.end()));
    }
    // The commands the card received so far, in hexadecimal.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& e : card->log()) out.push_back(testing_support::toHex(e.command));
        return out;
    }

private:
    void open() {
        velt = card->applet<simcards::VeltApplet>();
        applet = std::make_unique<libapdu::CAppletVelt>(card.get());
    }
};

}  // namespace velt_card

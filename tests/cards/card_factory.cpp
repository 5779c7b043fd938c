/*
 * Builds a simulated card by family name from one static table that pairs each name with a maker
 * function. makeCard scans the table in order and runs the first maker whose name matches;
 * cardFamilies copies the names from the same table, so both always agree. Each maker creates the
 * card with its ATR and then either sets one native applet or adds applets to it. dataStoreApplets
 * builds the store and its manager as a pair, so any card that needs the manager's memory report
 * gets both.
 */
#include "cards/card_factory.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "cards/applet_app_manager.h"
#include "cards/applet_datastore.h"
#include "cards/applet_gost.h"
#include "cards/applet_gost2.h"
#include "cards/applet_java.h"
#include "cards/applet_java_manager.h"
#include "cards/applet_karo.h"
#include "cards/applet_minsa.h"
#include "cards/applet_morvane.h"
#include "cards/applet_velt.h"
#include "cards/applet_vuvizoduv.h"

namespace simcards {

namespace {

// Answers to reset of the card models. The library knows Velt and Karo cards by these
// alone; the families that it selects by AID carry the row of their card model.
libapdu::bytes karoAtr() { return {0x3B, 0x81, 0x1F, 0x00, 0xCC, 0x52}; }
libapdu::bytes velt16Atr() {
    return {0x3B, 0xE2, 0x00, 0xFF, 0xC1, 0x10, 0x31, 0xFE, 0x55, 0xC8, 0x02, 0x9C};
}
libapdu::bytes velt32Atr() {
    return {0x3B, 0xF2, 0x98, 0x00, 0xFF, 0xC1, 0x10, 0x31, 0xFE, 0x55, 0xC8, 0x03, 0x15};
}
libapdu::bytes velt42Atr() {
    return {0x3B, 0xF2, 0x18, 0x00, 0x00, 0xC1, 0x0A, 0x31, 0xFE, 0x55, 0xC8, 0x06, 0x00};
}
libapdu::bytes velt42bAtr() {
    return {0x3B, 0xF2, 0x18, 0x00, 0x02, 0xC1, 0x0A, 0x31, 0xFE, 0x58, 0xC8, 0x09, 0x75};
}
libapdu::bytes javaAtr() {
    return {0x3B, 0xD5, 0x18, 0x00, 0x81, 0x31, 0xFE, 0x7D, 0x80, 0x73, 0xC8, 0x21, 0x10, 0xF4};
}
libapdu::bytes vuvizoduvAtr() {
    return {0x3B, 0xD5, 0x00, 0xFF, 0x80, 0x91, 0xFE, 0x1F,
            0xC3, 0x80, 0x73, 0xC8, 0x21, 0x10, 0x00};
}
libapdu::bytes quorvelAtr() {
    return {0x3B, 0xDC, 0x18, 0xFF, 0x81, 0x91, 0xFE, 0x1F, 0xC3, 0x80, 0x73,
            0xC8, 0x21, 0x13, 0x66, 0x01, 0x06, 0x11, 0x59, 0x00, 0x01, 0x28};
}

// One card with the given ATR and a single default-constructed applet of type Applet, added rather
// than set as native.
template <class Applet>
std::unique_ptr<SimulatedCard> withApplet(libapdu::bytes atr) {
    auto card = std::make_unique<SimulatedCard>(std::move(atr));
    card->addApplet(std::make_unique<Applet>());
    return card;
}

// Velt42 and Velt42b cards are of the newer generation.
std::unique_ptr<SimulatedCard> veltCard(libapdu::bytes atr, bool velt4, bool fips) {
    // The two flags go straight to VeltApplet, which becomes the card's native applet; for example
    // "Velt42Fips" runs veltCard(velt42Atr(), true, true).
    auto card = std::make_unique<SimulatedCard>(std::move(atr));
    card->setNativeApplet(std::make_unique<VeltApplet>(velt4, fips));
    return card;
}

std::unique_ptr<SimulatedCard> javaCard(bool fips) {
    // The Java applet is added before its manager, so the card holds them in that order.
    auto card = std::make_unique<SimulatedCard>(javaAtr());
    card->addApplet(std::make_unique<JavaApplet>(fips));
    card->addApplet(std::make_unique<JavaManagerApplet>());
    return card;
}

std::unique_ptr<SimulatedCard> minsaCard(bool fips) {
    auto card = std::make_unique<SimulatedCard>(quorvelAtr());
    card->addApplet(std::make_unique<MinsaApplet>(fips));
    return card;
}

// The DataStore applet and the application manager that reports its memory.
std::unique_ptr<SimulatedCard> dataStoreCard() {
    auto card = std::make_unique<SimulatedCard>(quorvelAtr());
    // The applets are moved onto the card in the vector's order, store then manager, so the store
    // the manager was built from lives on the same card.
    for (auto& applet : dataStoreApplets()) card->addApplet(std::move(applet));
    return card;
}

std::unique_ptr<SimulatedCard> karoCard() {
    auto card = std::make_unique<SimulatedCard>(karoAtr());
    card->setNativeApplet(std::make_unique<KaroApplet>());
    return card;
}

using Maker = std::function<std::unique_ptr<SimulatedCard>()>;

// A function-local static, built on the first call and shared afterwards. Its row order matters:
// makeCard takes the first matching name, and cardFamilies lists the names in this order.
const std::vector<std::pair<std::string, Maker>>& makers() {
    static const std::vector<std::pair<std::string, Maker>> table = {
        {"DataStore", dataStoreCard},
        {"Velt16", [] { return veltCard(velt16Atr(), false, false); }},
        {"Velt16Fips", [] { return veltCard(velt16Atr(), false, true); }},
        {"Velt32", [] { return veltCard(velt32Atr(), false, false); }},
        {"Velt42", [] { return veltCard(velt42Atr(), true, false); }},
        {"Velt42Fips", [] { return veltCard(velt42Atr(), true, true); }},
        {"Velt42b", [] { return veltCard(velt42bAtr(), true, false); }},
        {"Java", [] { return javaCard(false); }},
        {"JavaFips", [] { return javaCard(true); }},
        {"Minsa", [] { return minsaCard(false); }},
        {"MinsaFips", [] { return minsaCard(true); }},
        {"Vuvizoduv", [] { return withApplet<VuvizoduvApplet>(vuvizoduvAtr()); }},
        {"Gost", [] { return withApplet<GostApplet>(quorvelAtr()); }},
        {"Gost2", [] { return withApplet<Gost2Applet>(quorvelAtr()); }},
        {"Morvane", [] { return withApplet<MorvaneApplet>(quorvelAtr()); }},
        {"Karo", karoCard},
    };
    return table;
}

}  // namespace

std::vector<std::unique_ptr<SimulatedApplet>> dataStoreApplets() {
    std::vector<std::unique_ptr<SimulatedApplet>> out;
    auto store = std::make_unique<DataStoreApplet>();
    // The manager is built from *store. Moving the unique_ptr into out moves only the pointer, not
    // the applet, so the store keeps its address for as long as its owner keeps it.
    auto manager = std::make_unique<AppManagerApplet>(*store);
    out.push_back(std::move(store));
    out.push_back(std::move(manager));
    return out;
}

std::unique_ptr<SimulatedCard> makeCard(const std::string& family) {
    // Names are compared exactly, so a lower-case "velt16" matches no row.
    for (const auto& entry : makers())
        if (entry.first == family) return entry.second();
    // An unknown name is reported with the name quoted in the message, so a test's typo shows in
    // its failure.
    throw std::invalid_argument("no simulated card of the family \"" + family + "\"");
}

const std::vector<std::string>& cardFamilies() {
    // Filled once from makers() on the first call; every later call returns this same vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : makers()) out.push_back(entry.first);
        return out;
    }();
    return names;
}

}  // namespace simcards

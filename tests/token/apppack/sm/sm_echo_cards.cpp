/*
 * Builds simulated cards of each applet family whose applet also answers the three echo commands,
 * and supplies the byte patterns the tests use as data.
 */
#include "sm_echo_cards.h"

#include "support/hex.h"

namespace smtest {

using libapdu::bytes;
using libapdu::u8;
using namespace simcards;

namespace {

template <class Family>
class EchoApplet : public Family {
public:
    EchoApplet() {
        this->onAnyClass(0xE0, [](const Command& c) { return ok(c.data); });
        this->onAnyClass(0xE1, [](const Command& c) {
            // P1 and P2 form one 16-bit value: P1 00 with P2 F8 asks for 248 bytes here, and P1 6A
            // with P2 82 makes E2 answer 6A 82.
            return ok(pattern(static_cast<std::size_t>(c.p1 << 8 | c.p2), 0xE1));
        });
        this->onAnyClass(0xE2, [](const Command& c) {
            return status(static_cast<libapdu::u16>(c.p1 << 8 | c.p2));
        });
    }
};

// The Java family's card model; the applets are reached by SELECT.
const char* const JAVA_ATR = "3B D5 18 00 81 31 FE 7D 80 73 C8 21 10 F4";

// The Java, Minsa and Vuvizoduv cards share this shape: the Java ATR, with the echo applet added
// through addApplet.
template <class Family>
std::unique_ptr<SimulatedCard> selectableCard() {
    auto card = std::make_unique<SimulatedCard>(testing_support::hex(JAVA_ATR));
    card->addApplet(std::make_unique<EchoApplet<Family>>());
    return card;
}

}  // namespace

bytes pattern(std::size_t n, u8 seed) {
    bytes out(n);
    // The i >> 8 term keeps byte 256 from repeating byte 0. For seed 2 the first bytes are 02 09
    // 10 17 1E 25 2C 33.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<u8>((i * 7 + seed) ^ (i >> 8));
    return out;
}

std::unique_ptr<SimulatedCard> echoJavaCard() { return selectableCard<JavaApplet>(); }
std::unique_ptr<SimulatedCard> echoMinsaCard() { return selectableCard<MinsaApplet>(); }
std::unique_ptr<SimulatedCard> echoVuvizoduvCard() { return selectableCard<VuvizoduvApplet>(); }

// The Velt card takes its own ATR and installs the echo applet with setNativeApplet instead of
// addApplet.
std::unique_ptr<SimulatedCard> echoVeltCard() {
    auto card = std::make_unique<SimulatedCard>(testing_support::hex(VELT_ATR));
    card->setNativeApplet(std::make_unique<EchoApplet<VeltApplet>>());
    return card;
}

}  // namespace smtest

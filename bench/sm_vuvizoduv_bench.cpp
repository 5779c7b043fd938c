// One protected Vuvizoduv command, key agreement to closing command, against the simulated
// card, beside the two exponentiations the host does for it (g^x and y^x modulo p with a
// 160-bit x), by this library's modexp and by OpenSSL, constant-time like ours and
// variable-time. The round trip also runs the card's side (its own two BN_mod_exp calls with a
// 256-bit exponent); the counter splits the time into the card's share and the host's.
//
// Groups: 1024 bits (RFC 2409 group 2), 1536 bits (RFC 3526 group 5) and 2016 bits, the
// largest whose gx still fits the one-byte Lc of the second key-agreement command. A
// 2048-bit group does not fit it and is refused, so at 2048 bits only the exponentiations
// are timed.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "applet_vuvizoduv.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/simulated_card.h"
#include "cards/sm_dh_groups.h"
#include "paired.h"
#include "vlong.h"

namespace {

using libapdu::bytes;

const bytes VUVIZODUV_ATR = {0x3B, 0xD5, 0x00, 0xFF, 0x80, 0x91, 0xFE, 0x1F,
                             0xC3, 0x80, 0x73, 0xC8, 0x21, 0x10, 0x00};

bytes groupOf(int bits) {
    switch (bits) {
        case 1024: return simcards::dhPrime1024();
        case 1536: return simcards::dhPrime1536();
        case 2016: return simcards::dhPrime2016();
        case 2048: return simcards::dhPrime2048();
    }
    throw std::invalid_argument("no group of that size");
}

// The card's applet answers INS E0 with the command data.
class EchoApplet : public simcards::VuvizoduvApplet {
public:
    EchoApplet() {
        onAnyClass(0xE0, [](const simcards::Command& c) { return simcards::ok(c.data); });
    }
};

// Times what the card spends on each command.
class TimedCard : public libapdu::ISender {
public:
    explicit TimedCard(libapdu::ISender& card) : m_card(card) {}
    void send(const bytes& command, bytes& answer) override {
        const auto start = std::chrono::steady_clock::now();
        m_card.send(command, answer);
        m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bytes atr() override { return m_card.atr(); }
    double seconds() const { return m_seconds; }

private:
    libapdu::ISender& m_card;
    double m_seconds = 0;
};

void SmRoundTrip(benchmark::State& state) {
    simcards::SimulatedCard card(VUVIZODUV_ATR);
    auto& applet = static_cast<EchoApplet&>(card.addApplet(std::make_unique<EchoApplet>()));
    applet.secureMessaging().setGroup(groupOf(static_cast<int>(state.range(0))), {0x02});
    TimedCard timed(card);
    libapdu::CAppletVuvizoduv host(&timed);
    host.selectTokenApp();
    // A PIN change's worth of data.
    const bytes command = {0x80, 0xE0, 0x00, 0x00, 0x10, 1, 2, 3, 4, 5, 6, 7, 8,
                           9,    10,   11,   12,   13,   14, 15, 16};
    bytes answer;
    const double before = timed.seconds();
    for (auto _ : state) {
        host.pack()->sm(command, answer);
        benchmark::DoNotOptimize(answer);
    }
    const double cardSeconds = timed.seconds() - before;
    state.counters["card_us"] =
        benchmark::Counter(cardSeconds * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SmRoundTrip)->Arg(1024)->Arg(1536)->Arg(2016)->Unit(benchmark::kMicrosecond);

struct Exponentiation {
    bytes p;
    bytes y;
    bytes x;

    explicit Exponentiation(int bits) : p(groupOf(bits)), y(p.size()), x(20) {
        // A public value of the card below p, and the host's 160-bit exponent.
        RAND_bytes(y.data(), static_cast<int>(y.size()));
        y[0] = static_cast<unsigned char>(y[0] % p[0]);
        RAND_bytes(x.data(), static_cast<int>(x.size()));
    }
};

vlong toVlong(const bytes& b) { return vlong(b.data(), static_cast<unsigned>(b.size())); }

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
typedef std::unique_ptr<BIGNUM, BnFree> Bn;

Bn toBn(const bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

// The two exponentiations, by this library and by OpenSSL, constant-time or not.
bench::Comparison twoModexps(int bits, bool constantTime) {
    struct State {
        vlong p, g, y, x;
        Bn bp, bg, by, bx, gx, k;
        std::unique_ptr<BN_CTX, void (*)(BN_CTX*)> ctx{BN_CTX_new(), BN_CTX_free};
    };
    const Exponentiation e(bits);
    auto s = std::make_shared<State>();
    s->p = toVlong(e.p);
    s->g = vlong(2);
    s->y = toVlong(e.y);
    s->x = toVlong(e.x);
    s->bp = toBn(e.p);
    s->bg.reset(BN_new());
    BN_set_word(s->bg.get(), 2);
    s->by = toBn(e.y);
    s->bx = toBn(e.x);
    s->gx.reset(BN_new());
    s->k.reset(BN_new());
    if (constantTime) BN_set_flags(s->bx.get(), BN_FLG_CONSTTIME);
    return bench::Comparison{
        "two modexp, " + std::to_string(bits) + "-bit group",
        constantTime ? "BN_mod_exp_mont_consttime" : "BN_mod_exp (variable time)",
        [s] {
            vlong gx = modexp(s->g, s->x, s->p);
            vlong k = modexp(s->y, s->x, s->p);
        },
        [s] {
            // BN_mod_exp takes the constant-time path for an exponent flagged so.
            BN_mod_exp(s->gx.get(), s->bg.get(), s->bx.get(), s->bp.get(), s->ctx.get());
            BN_mod_exp(s->k.get(), s->by.get(), s->bx.get(), s->bp.get(), s->ctx.get());
        }};
}

bool registerGroup(int bits) {
    bench::registerComparison("TwoModexps/" + std::to_string(bits) + "/consttime",
                              [bits] { return twoModexps(bits, true); });
    return bench::registerComparison("TwoModexps/" + std::to_string(bits) + "/vartime",
                                     [bits] { return twoModexps(bits, false); });
}

const bool groups[] = {registerGroup(1024), registerGroup(1536), registerGroup(2016),
                       registerGroup(2048)};

}  // namespace

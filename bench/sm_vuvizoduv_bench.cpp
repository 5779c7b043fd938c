// One protected Vuvizoduv command, key agreement to closing command, against the simulated
// card, beside the two exponentiations the host does for it (g^x and y^x modulo p with a
// 160-bit x), by this library's modexp and by OpenSSL's BN_mod_exp. The round trip also
// runs the card's side (its own two BN_mod_exp calls with a 256-bit exponent); the counters
// split the time into the card's share and the host's.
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

void TwoModexps_Ours(benchmark::State& state) {
    const Exponentiation e(static_cast<int>(state.range(0)));
    const vlong p = toVlong(e.p);
    const vlong g(2);
    const vlong y = toVlong(e.y);
    const vlong x = toVlong(e.x);
    for (auto _ : state) {
        vlong gx = modexp(g, x, p);
        vlong k = modexp(y, x, p);
        benchmark::DoNotOptimize(gx);
        benchmark::DoNotOptimize(k);
    }
}
BENCHMARK(TwoModexps_Ours)->Arg(1024)->Arg(1536)->Arg(2016)->Arg(2048)->Unit(benchmark::kMicrosecond);

void TwoModexps_OpenSSL(benchmark::State& state) {
    const Exponentiation e(static_cast<int>(state.range(0)));
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = BN_bin2bn(e.p.data(), static_cast<int>(e.p.size()), nullptr);
    BIGNUM* y = BN_bin2bn(e.y.data(), static_cast<int>(e.y.size()), nullptr);
    BIGNUM* x = BN_bin2bn(e.x.data(), static_cast<int>(e.x.size()), nullptr);
    BIGNUM* g = BN_new();
    BN_set_word(g, 2);
    BIGNUM* gx = BN_new();
    BIGNUM* k = BN_new();
    for (auto _ : state) {
        BN_mod_exp(gx, g, x, p, ctx);
        BN_mod_exp(k, y, x, p, ctx);
        benchmark::DoNotOptimize(gx);
        benchmark::DoNotOptimize(k);
    }
    for (BIGNUM* n : {p, y, x, g, gx, k}) BN_free(n);
    BN_CTX_free(ctx);
}
BENCHMARK(TwoModexps_OpenSSL)->Arg(1024)->Arg(1536)->Arg(2016)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace

/*
 * Keeps the registered comparisons, turns each into two Google Benchmark rows as it is registered,
 * and later measures the selected ones in paired rounds. registerComparison adds the rows and a
 * registry entry; runComparisons calls each entry's make, estimates both sides' per-call cost,
 * sizes batches and rounds from it, and prints medians and quartiles of the per-round ratios.
 * Registration has to happen before runComparisons, as the static initialisers of the benchmark
 * files do before main.
 */
#include "paired.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace bench {
namespace {

struct Entry {
    std::string name;
    std::function<Comparison()> make;
};

// A function-local static is built on first use, so registrations from other files' static
// initialisers find it ready whatever their order.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

double secondsFor(const std::function<void()>& work, long calls) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per call, from enough calls to fill a few milliseconds.
double estimate(const std::function<void()>& work) {
    // One untimed call first, so first-use costs stay out of the estimate.
    work();
    // Doubles the calls until a batch takes at least 4 ms: work of 1 µs stops at 4096 calls, about
    // 4.1 ms.
    for (long calls = 1;; calls *= 2) {
        const double seconds = secondsFor(work, calls);
        if (seconds >= 0.004) return seconds / static_cast<double>(calls);
    }
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // Takes the element nearest position q*(n-1) after sorting: for 31 values, q = 0.25 gives
    // index 8 and q = 0.5 index 15.
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Result {
    double oursNs;
    double opensslNs;
    double ratio;
    double lowerQuartile;
    double upperQuartile;
};

// Batches of about half a millisecond for the slower side, and rounds for about a second,
// with the order inside a round alternating so that neither side always runs first.
Result measure(const Comparison& c) {
    const double ours = estimate(c.ours);
    const double openssl = estimate(c.openssl);
    // At least one call per batch; for sides of 10 µs and 5 µs the slower sets it to 0.0005 / 10
    // µs = 50 calls.
    const long batch = std::max(1L, static_cast<long>(0.0005 / std::max(ours, openssl)));
    const double roundSeconds = static_cast<double>(batch) * (ours + openssl);
    // Rounds are held between 31 and 301: in that example a round takes 50 × 15 µs = 0.75 ms, 1333
    // would fit in a second, so 301 are run.
    const long rounds = std::min(301L, std::max(31L, static_cast<long>(1.0 / roundSeconds)));
    std::vector<double> ratios;
    std::vector<double> oursTimes;
    std::vector<double> opensslTimes;
    for (long round = 0; round < rounds; ++round) {
        double a;
        double b;
        if (round % 2 == 0) {
            a = secondsFor(c.ours, batch);
            b = secondsFor(c.openssl, batch);
        } else {
            b = secondsFor(c.openssl, batch);
            a = secondsFor(c.ours, batch);
        }
        // Both sides run the same batch size in the same round, so load that lasts the round
        // divides out of the ratio.
        ratios.push_back(a / b);
        oursTimes.push_back(a / static_cast<double>(batch) * 1e9);
        opensslTimes.push_back(b / static_cast<double>(batch) * 1e9);
    }
    return Result{quantile(oursTimes, 0.5), quantile(opensslTimes, 0.5), quantile(ratios, 0.5),
                  quantile(ratios, 0.25), quantile(ratios, 0.75)};
}

void registerRows(const std::string& name, const std::function<Comparison()>& make) {
    // Each row builds its own comparison, so that its set-up stays outside the timing.
    const auto row = [make](bool oursSide) {
        return [make, oursSide](benchmark::State& state) {
            // Built once per benchmark run, before the timing loop.
            const Comparison c = make();
            const std::function<void()>& work = oursSide ? c.ours : c.openssl;
            for (auto _ : state) work();
        };
    };
    benchmark::RegisterBenchmark((name + "/ours").c_str(), row(true));
    benchmark::RegisterBenchmark((name + "/openssl").c_str(), row(false));
}

}  // namespace

bool registerComparison(const std::string& name, std::function<Comparison()> make) {
    registerRows(name, make);
    registry().push_back(Entry{name, std::move(make)});
    return true;
}

void runComparisons(const std::string& filter) {
    bool header = false;
    for (const Entry& entry : registry()) {
        // An empty filter selects every entry; otherwise the filter must occur somewhere in the
        // registered name.
        if (!filter.empty() && entry.name.find(filter) == std::string::npos) continue;
        // Set-up runs only for the comparisons selected.
        const Comparison c = entry.make();
        const Result r = measure(c);
        // The header is printed just before the first result, so nothing is printed when the
        // filter matches none.
        if (!header) {
            std::printf("\nPaired timing, ratio = ours / OpenSSL (median of per-round ratios,"
                        " quartiles in brackets)\n");
            std::printf("%-40s %-28s %12s %12s %6s %15s\n", "work", "OpenSSL side", "ours ns",
                        "OpenSSL ns", "ratio", "");
            header = true;
        }
        std::printf("%-40s %-28s %12.0f %12.0f %6.2f  [%.2f - %.2f]\n", c.work.c_str(),
                    c.baseline.c_str(), r.oursNs, r.opensslNs, r.ratio, r.lowerQuartile,
                    r.upperQuartile);
        // Flushed per row so each result appears as soon as it is measured.
        std::fflush(stdout);
    }
}

}  // namespace bench

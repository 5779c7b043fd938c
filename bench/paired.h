// Paired timing of this library against OpenSSL. Both sides of a comparison run in
// alternating short batches, and the ratio is the median of the per-round ratios: load that
// comes and goes on a shared machine hits both sides of a round alike, so the ratio holds
// within a few percent where single timings vary by tens.
#pragma once

#include <functional>
#include <string>

namespace bench {

// One piece of work done once per call by this library (`ours`) and by OpenSSL.
struct Comparison {
    std::string work;
    std::string baseline;  // what OpenSSL's side calls
    std::function<void()> ours;
    std::function<void()> openssl;
};

// Registers a comparison under a short name (letters, digits, '_' and '/'); `make` does the
// set-up and runs only when the comparison is run. Every comparison also becomes two Google
// Benchmark rows, "<name>/ours" and "<name>/openssl", for absolute times. Returns true, for
// use in a static initialiser.
bool registerComparison(const std::string& name, std::function<Comparison()> make);

// Times every comparison whose name contains `filter` (all for an empty filter) and prints
// the table of ratios.
void runComparisons(const std::string& filter);

}  // namespace bench

// Runs the benchmark rows (absolute times from Google Benchmark), then the paired comparisons
// with OpenSSL and their table of ratios.
//
// Own options, taken out before Google Benchmark reads the rest:
//   --paired_filter=TEXT  only comparisons whose name contains TEXT
//   --paired_only         skip the rows
//   --rows_only           skip the comparisons
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "paired.h"

int main(int argc, char** argv) {
    std::string filter;
    bool rows = true;
    bool comparisons = true;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const char* option = "--paired_filter=";
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            filter = argv[i] + std::strlen(option);
        else if (std::strcmp(argv[i], "--paired_only") == 0)
            rows = false;
        else if (std::strcmp(argv[i], "--rows_only") == 0)
            comparisons = false;
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    if (rows) benchmark::RunSpecifiedBenchmarks();
    if (comparisons) bench::runComparisons(filter);
    benchmark::Shutdown();
    return 0;
}

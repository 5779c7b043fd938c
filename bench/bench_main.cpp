// Runs the benchmarks, then prints for every pair the time of this library's function
// divided by OpenSSL's (below 1: faster than OpenSSL).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Pair {
    const char* work;
    const char* ours;
    const char* openssl;
};

// The OpenSSL side of the triple-DES pairs is its fastest form for the work: the low-level
// routines, which skip the EVP dispatch. The EVP figures are printed beside them.
const Pair PAIRS[] = {
    {"DES block", "DesBlock_Ours", "DesBlock_OpenSSL"},
    {"TDEA-CBC 256 B (EVP)", "TdeaCbc_Ours/256", "TdeaCbc_OpenSSL_EVP/256"},
    {"TDEA-CBC 256 B (low level)", "TdeaCbc_Ours/256", "TdeaCbc_OpenSSL_LowLevel/256"},
    {"TDEA-CBC 16 KiB (EVP)", "TdeaCbc_Ours/16384", "TdeaCbc_OpenSSL_EVP/16384"},
    {"TDEA-CBC 16 KiB (low level)", "TdeaCbc_Ours/16384", "TdeaCbc_OpenSSL_LowLevel/16384"},
    {"Retail MAC 256 B", "RetailMac_Ours/256", "RetailMac_OpenSSL/256"},
    {"MD5 64 B", "Md5_Ours/64", "Md5_OpenSSL/64"},
    {"MD5 16 KiB", "Md5_Ours/16384", "Md5_OpenSSL/16384"},
    {"PKCS#12 SHA-1, 999 iterations", "Pkcs12_Ours", "Pkcs12_OpenSSL"},
    {"modexp 1024-bit, 160-bit exponent", "Modexp_Ours/1024/160", "Modexp_OpenSSL/1024/160"},
    {"modexp 1024-bit, full exponent", "Modexp_Ours/1024/1024", "Modexp_OpenSSL/1024/1024"},
    {"modexp 2048-bit, 160-bit exponent", "Modexp_Ours/2048/160", "Modexp_OpenSSL/2048/160"},
    {"modexp 2048-bit, full exponent", "Modexp_Ours/2048/2048", "Modexp_OpenSSL/2048/2048"},
};

// Keeps the CPU time per iteration of every benchmark, preferring the median when runs are
// repeated.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    m_times[name] = run.GetAdjustedCPUTime();
                    m_median[name] = true;
                }
            } else if (!m_median[name]) {
                m_times[name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void printRatios() const {
        bool header = false;
        for (const Pair& pair : PAIRS) {
            const auto ours = m_times.find(pair.ours);
            const auto openssl = m_times.find(pair.openssl);
            if (ours == m_times.end() || openssl == m_times.end()) continue;
            if (!header) {
                std::printf("\n%-36s %14s %14s %8s\n", "work", "ours", "OpenSSL", "ratio");
                header = true;
            }
            std::printf("%-36s %14.1f %14.1f %8.2f\n", pair.work, ours->second, openssl->second,
                        ours->second / openssl->second);
        }
        if (header) std::printf("(CPU time per operation in ns)\n");
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, bool> m_median;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

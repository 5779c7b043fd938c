// Records the named seeds of the hostile-card and secure-messaging fuzz targets (such as
// fuzz/corpus/hostile_card/library_minsa_pin_change or fuzz/corpus/sm_answers/
// java_fips_pin_change) from the simulated cards: a scenario's choices run through the
// target's own code while a simulated card answers its commands, and each answer goes into
// the input where the target reads it. Random bytes come from a fixed seed, so a scenario
// records the same file each time, except the key seeds of the Velt, Java and Minsa cards
// (library_velt16_keys, library_velt42_fips_keys, library_java_keys, library_minsa_keys): the
// test keys' certificates carry the time they are made, and the keys depend on the scenario
// that makes them first. The Vuvizoduv card makes its own key pair, from the fixed seed.
//
//   fuzz_seed_recorder [--verbose] <out-dir> [scenario...]
//       writes <out-dir>/<target>/<scenario>, for the scenarios named or for all;
//       --verbose prints each exchange, numbered as a scenario's failing card counts them.
//   fuzz_seed_recorder --list
//       prints the scenarios, then each applet's operations with the index that picks them.
//
// Re-recording after adding an operation: an input picks an operation by its index among its
// applet's operations in the order of their names, so a new one reshuffles the inputs of its
// family. Build the tests (the recorder is fuzz/recorder/fuzz_seed_recorder in the build
// folder), run `<build>/fuzz/recorder/fuzz_seed_recorder fuzz/corpus` from the source folder,
// and check with scripts/fuzz_coverage.sh that the corpora still reach what they reached. New
// scenarios go into scenarios.cpp or the scenarios_*.cpp file of their families.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "scenarios.h"

namespace {

void list() {
    for (const recorder::Scenario& s : recorder::scenarios())
        std::printf("%s/%s\n", s.target.corpus, s.name.c_str());
    for (libapdu::u16 applet : hostile::APPLET_IDS) {
        std::printf("%04X:", applet);
        const std::vector<hostile::Registered>& operations = hostile::operationsOf(applet);
        for (std::size_t i = 0; i < operations.size(); ++i)
            std::printf(" %zu=%s", i, operations[i].name.c_str());
        std::printf("\n");
    }
}

bool isScenario(const std::string& name) {
    const std::vector<recorder::Scenario>& all = recorder::scenarios();
    return std::any_of(all.begin(), all.end(),
                       [&](const recorder::Scenario& s) { return s.name == name; });
}

bool write(const std::filesystem::path& file, const libapdu::bytes& input) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()),
              static_cast<std::streamsize>(input.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        list();
        return 0;
    }
    const bool verbose = argc > next && std::strcmp(argv[next], "--verbose") == 0;
    if (verbose) ++next;
    if (argc <= next) {
        std::fprintf(stderr, "usage: %s [--verbose] <out-dir> [scenario...] | --list\n", argv[0]);
        return 2;
    }
    const std::filesystem::path outDir = argv[next++];
    const std::set<std::string> named(argv + next, argv + argc);
    for (const std::string& name : named) {
        if (!isScenario(name)) {
            std::fprintf(stderr, "no scenario %s\n", name.c_str());
            return 2;
        }
    }

    int status = 0;
    for (const recorder::Scenario& s : recorder::scenarios()) {
        if (!named.empty() && named.count(s.name) == 0) continue;
        std::fprintf(stderr, "== %s/%s\n", s.target.corpus, s.name.c_str());
        try {
            const libapdu::bytes input = recorder::record(s.target, s.card, s.script(), verbose);
            if (!write(outDir / s.target.corpus / s.name, input))
                throw std::runtime_error("cannot write the seed");
            std::fprintf(stderr, "   %zu bytes\n", input.size());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "   failed: %s\n", e.what());
            status = 1;
        } catch (const libapdu::IException& e) {
            // From making the card ready, which the target's own handling does not cover.
            std::fprintf(stderr, "   failed: card error %04X\n", e.code());
            status = 1;
        }
    }
    return status;
}

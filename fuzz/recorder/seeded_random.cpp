#include "seeded_random.h"

#include <cstdint>

namespace recorder {

namespace {

const std::uint64_t SEED = 0x5EED5EED5EED5EEDull;
std::uint64_t g_state = SEED;

// SplitMix64: well spread, so that nothing the host or the card draws repeats by accident.
std::uint64_t nextWord() {
    std::uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int seededBytes(unsigned char* out, int n) {
    for (int i = 0; i < n; i += 8) {
        std::uint64_t word = nextWord();
        for (int j = i; j < n && j < i + 8; ++j, word >>= 8)
            out[j] = static_cast<unsigned char>(word);
    }
    return 1;
}
int ready() { return 1; }

const RAND_METHOD SEEDED = {nullptr, seededBytes, nullptr, nullptr, seededBytes, ready};

// The generator, its stream started afresh.
const RAND_METHOD* restarted() {
    g_state = SEED;
    return &SEEDED;
}

}  // namespace

SeededRandom::SeededRandom() : m_source(restarted()) {}

}  // namespace recorder

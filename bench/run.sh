#!/usr/bin/env bash
# Builds a Release tree with the simulated cards and runs every benchmark: the rows (absolute
# times) and then the paired comparisons with OpenSSL, whose table gives each ratio as the
# median of per-round ratios. Extra arguments go to both benchmark binaries, for example
# --paired_filter=Modexp --paired_only.
# Usage: bench/run.sh [build-dir] [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
# The secure-messaging round trip needs the test fixtures' simulated cards, so the tests are
# configured too; only the benchmarks and what they link are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_TESTS=ON -DLIBAPDU_JAVA=OFF \
      -DLIBAPDU_BENCH=ON
cmake --build "$build" --target bench_crypto bench_sm_vuvizoduv -j"$(nproc)"
"$build/bench/bench_crypto" --benchmark_min_time=0.2 "$@"
"$build/bench/bench_sm_vuvizoduv" --benchmark_min_time=0.2 "$@"

#!/usr/bin/env bash
# Builds a Release tree and runs every benchmark: the crypto rows (absolute times) and the
# paired comparisons with OpenSSL, whose table gives each ratio as the median of per-round
# ratios; the secure-messaging round trip on the simulated card; then how many card commands
# each bridge operation sends per family. Extra arguments go to both timing binaries, for
# example --paired_filter=Modexp --paired_only.
# Usage: bench/run.sh [build-dir] [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
# What the build and the simulated cards need, as for the tests (Google Benchmark included).
scripts/install-deps.sh
build=${1:-build-bench}
shift || true
# Tests and Java parts stay configured: the round trip and the command-count table run on the
# simulated cards, the latter through the bridge. Only the benchmark targets are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_TESTS=ON -DLIBAPDU_JAVA=ON \
      -DLIBAPDU_BENCH=ON
cmake --build "$build" --target bench_crypto bench_sm_vuvizoduv bench_command_counts \
      -j"$(nproc)"
"$build/bench/bench_crypto" --benchmark_min_time=0.2 "$@"
"$build/bench/bench_sm_vuvizoduv" --benchmark_min_time=0.2 "$@"
"$build/bench/bench_command_counts"

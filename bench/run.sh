#!/usr/bin/env bash
# Builds a Release tree and runs the crypto benchmarks; the ratio table at the end divides this
# library's time by OpenSSL's for the same work. Then prints how many card commands each
# bridge operation sends per family. Extra arguments go to the crypto benchmark binary,
# for example --benchmark_filter=Modexp.
# Usage: bench/run.sh [build-dir] [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
# Tests and Java parts stay configured: the command-count table runs on the simulated cards
# through the bridge. Only the benchmark targets are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_TESTS=ON -DLIBAPDU_JAVA=ON \
      -DLIBAPDU_BENCH=ON
cmake --build "$build" --target bench_crypto -j"$(nproc)"
"$build/bench/bench_crypto" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
cmake --build "$build" --target bench_command_counts -j"$(nproc)"
"$build/bench/bench_command_counts"

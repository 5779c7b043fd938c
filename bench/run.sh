#!/usr/bin/env bash
# Builds a Release tree and runs the crypto benchmarks; the ratio table at the end divides this
# library's time by OpenSSL's for the same work. Extra arguments go to the benchmark binary,
# for example --benchmark_filter=Modexp.
# Usage: bench/run.sh [build-dir] [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_TESTS=OFF -DLIBAPDU_JAVA=OFF \
      -DLIBAPDU_BENCH=ON
cmake --build "$build" --target bench_crypto -j"$(nproc)"
"$build/bench/bench_crypto" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"

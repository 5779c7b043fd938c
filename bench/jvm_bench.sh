#!/usr/bin/env bash
# Builds the Java parts in a Release tree and runs one benchmark of bench/java on the simulated
# cards, with what the benchmarks there share (RoundFigures). No -Xcheck:jni. It measures, it
# does not test: nothing here fails on a figure.
# Usage: bench/jvm_bench.sh CLASS BUILD-DIR [arguments of the benchmark...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
bench=$1
build=$(realpath -m "$2")
shift 2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_BENCH=OFF -DLIBAPDU_JAVA=ON >/dev/null
cmake --build "$build" --target jvm_test_classes -j4 >/dev/null

java_home=$(grep -m1 '^Java_JAVA_EXECUTABLE:' "$build/CMakeCache.txt" | cut -d= -f2)
javac=${java_home%/java}/javac
junit=$(grep -m1 '^JUNIT_CONSOLE:' "$build/CMakeCache.txt" | cut -d= -f2)
classes="$build/tests/java/classes"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$javac" --release 17 -cp "$classes:$junit" -d "$out" "bench/java/$bench.java" \
  bench/java/RoundFigures.java
"$java_home" -cp "$out:$classes:$junit" \
  -Dcorvexj6cf.library="$build/Source/Native/libCorvexJ6CF.so" \
  -Dcorvex.library="$build/Source/Native/libCorvex.so" \
  -Dapdutest.simcards="$build/tests/java/libapdutest_simcards.so" \
  -Dapdutest.probe="$build/tests/java/libapdutest_bridgeprobe.so" \
  "$bench" "$@"

#!/usr/bin/env bash
# Time per card exchange through the javax.smartcardio sender, on both of its paths, beside a
# bare Java transmit loop over the same simulated card. Builds the Java parts in a Release
# tree, then runs bench/java/ExchangeBench.java; prints a table (bench/exchange_bench.md holds
# a recorded one). It measures, it does not test: nothing here fails on a figure.
# Usage: bench/exchange_bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=$(realpath -m "${1:-build-exchange-bench}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_BENCH=OFF -DLIBAPDU_JAVA=ON >/dev/null
cmake --build "$build" --target jvm_test_classes -j4 >/dev/null

java_home=$(grep -m1 '^Java_JAVA_EXECUTABLE:' "$build/CMakeCache.txt" | cut -d= -f2)
javac=${java_home%/java}/javac
classes="$build/tests/java/classes"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$javac" --release 17 -cp "$classes" -d "$out" bench/java/ExchangeBench.java
"$java_home" -cp "$out:$classes" \
  -Dapdutest.simcards="$build/tests/java/libapdutest_simcards.so" \
  -Dapdutest.probe="$build/tests/java/libapdutest_bridgeprobe.so" \
  ExchangeBench

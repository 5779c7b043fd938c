#!/usr/bin/env bash
# What the bridge's turns cost a call through each library: a call beside 0, 16 and 256 other
# open cards, and calls per second from 1, 2 and 4 threads on as many cards. Builds the Java
# parts in a Release tree, then runs bench/java/CardTurnsBench.java on the simulated cards;
# prints two tables (bench/card_turns_bench.md holds recorded ones). It measures, it does not
# test: nothing here fails on a figure.
# Usage: bench/card_turns_bench.sh [build-dir] [CorvexJ6CF|Corvex ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=$(realpath -m "${1:-build-exchange-bench}")
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_BENCH=OFF -DLIBAPDU_JAVA=ON >/dev/null
cmake --build "$build" --target jvm_test_classes -j4 >/dev/null

java_home=$(grep -m1 '^Java_JAVA_EXECUTABLE:' "$build/CMakeCache.txt" | cut -d= -f2)
javac=${java_home%/java}/javac
junit=$(grep -m1 '^JUNIT_CONSOLE:' "$build/CMakeCache.txt" | cut -d= -f2)
classes="$build/tests/java/classes"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$javac" --release 17 -cp "$classes:$junit" -d "$out" bench/java/CardTurnsBench.java
"$java_home" -cp "$out:$classes:$junit" \
  -Dcorvexj6cf.library="$build/Source/Native/libCorvexJ6CF.so" \
  -Dcorvex.library="$build/Source/Native/libCorvex.so" \
  -Dapdutest.simcards="$build/tests/java/libapdutest_simcards.so" \
  CardTurnsBench "$@"

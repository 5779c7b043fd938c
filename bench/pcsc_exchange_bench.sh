#!/usr/bin/env bash
# Time per card exchange through a real PC/SC stack (javax.smartcardio's own provider, pcscd,
# the virtual reader driver, the card emulator) against the stand-in card classes, and the
# exchanges of the provider's walk per family, counted and timed both ways. Starts the stack
# as the pcsc test does (root, no system pcscd), runs bench/java/PcscExchangeBench.java and
# prints its tables (bench/pcsc_exchange_bench.md holds recorded ones). It measures, it does
# not test: nothing here fails on a figure.
# Usage: bench/pcsc_exchange_bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=$(realpath -m "${1:-build-exchange-bench}")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLIBAPDU_BENCH=OFF -DLIBAPDU_JAVA=ON >/dev/null
cmake --build "$build" --target jvm_test_classes card_emulator -j"$(nproc)" >/dev/null

java=$(grep -m1 '^Java_JAVA_EXECUTABLE:' "$build/CMakeCache.txt" | cut -d= -f2)
junit=$(grep -m1 '^JUNIT_CONSOLE:' "$build/CMakeCache.txt" | cut -d= -f2)
classes="$build/tests/java/classes"
out=$(mktemp -d)
. tests/java/pcsc_stack.sh
trap 'pcsc_stack_stop; rm -rf "$out"' EXIT
"${java%/java}/javac" --release 17 -cp "$classes:$junit" -d "$out" bench/java/PcscExchangeBench.java
pcsc_stack_start "$build/tests/cards/emulator/card_emulator" DataStore
mapfile -t stack < <(pcsc_stack_java_properties)
"$java" -cp "$out:$classes:$junit" "${stack[@]}" \
  -Dsun.security.smartcardio.t0GetResponse=false -Dsun.security.smartcardio.t1GetResponse=false \
  -Dcorvexj6cf.library="$build/Source/Native/libCorvexJ6CF.so" \
  -Dcorvex.library="$build/Source/Native/libCorvex.so" \
  -Dapdutest.simcards="$build/tests/java/libapdutest_simcards.so" \
  -Dapdutest.probe="$build/tests/java/libapdutest_bridgeprobe.so" \
  PcscExchangeBench

#!/usr/bin/env bash
# Time per card exchange through the javax.smartcardio sender, on both of its paths, beside a
# bare Java transmit loop over the same simulated card: bench/java/ExchangeBench.java in a
# Release tree (bench/jvm_bench.sh); prints a table (bench/exchange_bench.md holds a recorded
# one). It measures, it does not test: nothing here fails on a figure.
# Usage: bench/exchange_bench.sh [build-dir]
exec "$(dirname "$0")/jvm_bench.sh" ExchangeBench "${1:-build-exchange-bench}"

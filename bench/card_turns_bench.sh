#!/usr/bin/env bash
# What the bridge's turns cost a call through each library: a call beside 0, 16 and 256 other
# open cards, and calls per second from 1, 2 and 4 threads on as many cards:
# bench/java/CardTurnsBench.java in a Release tree (bench/jvm_bench.sh) on the simulated cards;
# prints two tables (bench/card_turns_bench.md holds recorded ones). It measures, it does not
# test: nothing here fails on a figure.
# Usage: bench/card_turns_bench.sh [build-dir] [CorvexJ6CF|Corvex ...]
exec "$(dirname "$0")/jvm_bench.sh" CardTurnsBench "${1:-build-exchange-bench}" "${@:2}"

#!/usr/bin/env bash
# How much of the token library the committed fuzz corpora reach: builds the fuzz targets with
# clang's source-based coverage, runs each target once over its corpus (no fuzzing), and prints
# how many functions of the library (and of the bridge's applet probe) ran at least once, out of
# how many. With --list, also prints the names of those that never ran. Needs llvm-profdata,
# llvm-cov and llvm-cxxfilt (the llvm package) and jq besides clang; not part of CI.
# Usage: scripts/fuzz_coverage.sh [--list] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
build=${1:-build-fuzz-coverage}
coverage="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B "$build" -DLIBAPDU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$coverage" -DCMAKE_CXX_FLAGS="$coverage" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
# One line per function of the library and run of a target: its count, then its name. Each
# target is measured alone, since their own functions share names (the fuzzer's entry point).
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  [ -d "$corpus" ] || continue
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$target" -runs=0 "$corpus" >/dev/null 2>&1
  llvm-profdata merge -sparse "$profiles/$name.profraw" -o "$profiles/$name.profdata"
  llvm-cov export -format=text -instr-profile="$profiles/$name.profdata" "$target" |
    jq -r '.data[].functions[]
           | select(.filenames[0] | test("/Externals/Internal/LibAPDU/Source/|/TokenProbe\\.cpp$"))
           | "\(.count) \(.name)"' >>"$profiles/counts"
done
# A function compiled into several targets, instantiated more than once or emitted in more
# than one variant (a constructor's or destructor's) ran if any copy ran. Functions local to a
# file are named "file:symbol".
sed 's/^\([0-9]*\) \(.*\):\(_Z.*\)$/\1 \3 (\2)/' "$profiles/counts" | llvm-cxxfilt |
  awk '{ count = $1; $1 = ""; name = substr($0, 2)
         if (!(name in ran)) ran[name] = 0
         if (count > 0) ran[name] = 1 }
       END { for (n in ran) print ran[n], n }' >"$profiles/functions"

reached=$(grep -c '^1 ' "$profiles/functions" || true)
total=$(wc -l <"$profiles/functions")
echo "library functions reached: $reached of $total"
if [ $list -eq 1 ]; then
  grep '^0 ' "$profiles/functions" | cut -d' ' -f2- | sort
fi

#!/usr/bin/env bash
# How much of the token library the committed fuzz corpora reach: builds the fuzz targets with
# clang's source-based coverage, runs each target once over its corpus (no fuzzing), and prints
# the lines and functions of the token library that ran at least once, out of how many: the
# library as a whole, its token and crypto-primitive parts, and the bridge's applet probe. The
# big-number code's template instantiations (one function per operand size) are counted apart,
# so that they do not hide what the rest reaches; the last line gives every function of the
# library and the probe together, instantiations included. With --list, also prints the names
# of the functions that never ran. Needs llvm-profdata, llvm-cov and llvm-cxxfilt (the llvm
# package) and jq besides clang; not part of CI.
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
library="/Externals/Internal/LibAPDU/Source/"
counted="$library|/TokenProbe\\.cpp$"
# Per run of a target, one line per function of the library or the probe (its count, its
# source file, its name) and one per line of their sources (source file, line, count). Each
# target is measured alone, since their own functions share names (the fuzzer's entry point).
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  [ -d "$corpus" ] || continue
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$target" -runs=0 "$corpus" >/dev/null 2>&1
  llvm-profdata merge -sparse "$profiles/$name.profraw" -o "$profiles/$name.profdata"
  llvm-cov export -format=text -instr-profile="$profiles/$name.profdata" "$target" |
    jq -r --arg counted "$counted" '.data[].functions[]
           | select(.filenames[0] | test($counted))
           | "\(.count) \(.filenames[0]) \(.name)"' >>"$profiles/counts"
  llvm-cov export -format=lcov -instr-profile="$profiles/$name.profdata" "$target" |
    awk -v counted="$counted" -F'[:,]' '
      /^SF:/ { file = substr($0, 4); keep = file ~ counted }
      keep && /^DA:/ { print file, $2, $3 }' >>"$profiles/lines"
done

# The part of the library a source file belongs to.
part_of='
  function part(file) {
    if (file ~ /\/TokenProbe\.cpp$/) return "probe"
    if (file ~ /\/crypto_primitives\//) return "crypto"
    return "token"
  }'

# A line ran if any target ran it.
awk "$part_of"'
  { key = $1 ":" $2; if (!(key in ran)) { ran[key] = 0; where[key] = part($1) }
    if ($3 > 0) ran[key] = 1 }
  END { for (k in ran) print ran[k], where[k] }' "$profiles/lines" >"$profiles/line_parts"

# A function compiled into several targets, instantiated more than once or emitted in more
# than one variant (a constructor's or destructor's) ran if any copy ran. Functions local to a
# file are named "file:symbol". A template instantiation is one whose own name, before its
# parameters, carries template arguments.
awk '{ print $1, $2 }' "$profiles/counts" >"$profiles/count_files"
cut -d' ' -f3- "$profiles/counts" | sed 's/^\(.*\):\(_Z.*\)$/\2 (\1)/' | llvm-cxxfilt |
  paste -d' ' "$profiles/count_files" - |
  awk "$part_of"'
    function instantiation(name,    i, c) {
      gsub(/operator(<<=|>>=|<<|>>|<=|>=|<|>|->\*|->)/, "operator", name)
      gsub(/\(anonymous namespace\)/, "anonymous", name)
      for (i = 1; i <= length(name); i++) {
        c = substr(name, i, 1)
        if (c == "<") return 1
        if (c == "(") return 0
      }
      return 0
    }
    { count = $1; file = $2; $1 = ""; $2 = ""; name = substr($0, 3)
      if (!(name in ran)) {
        ran[name] = 0
        kind[name] = part(file)
        if (kind[name] == "crypto" && file ~ /\/(vlong|monty|montgomery|power_table)[^\/]*$/ &&
            instantiation(name))
          kind[name] = "bignum-template"
      }
      if (count > 0) ran[name] = 1 }
    END { for (n in ran) print ran[n], kind[n], n }' >"$profiles/functions"

# "<reached> of <total> (<percent>)" for the records of the given parts.
reached() {
  awk -v parts="$2" 'BEGIN { n = split(parts, p, " "); for (i = 1; i <= n; i++) want[p[i]] = 1 }
    want[$2] { total++; if ($1 == 1) hit++ }
    END { printf "%d of %d (%.1f%%)", hit, total, total ? 100 * hit / total : 0 }' "$1"
}

echo "token library: lines reached $(reached "$profiles/line_parts" "token crypto"), functions" \
  "reached $(reached "$profiles/functions" "token crypto") without the big-number template" \
  "instantiations"
echo "  token/ and include/: lines $(reached "$profiles/line_parts" token)," \
  "functions $(reached "$profiles/functions" token)"
echo "  crypto_primitives/: lines $(reached "$profiles/line_parts" crypto)," \
  "functions $(reached "$profiles/functions" crypto)"
echo "big-number template instantiations: functions reached" \
  "$(reached "$profiles/functions" bignum-template)"
echo "bridge's applet probe: lines $(reached "$profiles/line_parts" probe)," \
  "functions $(reached "$profiles/functions" probe)"
echo "library functions reached: $(grep -c '^1 ' "$profiles/functions" || true) of" \
  "$(wc -l <"$profiles/functions")"
if [ $list -eq 1 ]; then
  grep '^0 ' "$profiles/functions" | cut -d' ' -f3- | sort
fi

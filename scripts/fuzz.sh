#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one from its seed corpus. The run takes
# a fixed total time however many targets there are. The two targets that take card answers
# (the hostile card and the secure-messaging answers) get two thirds of it and share the
# cores out; the other targets run first, in the remaining third, as many at a time as there
# are cores. Any crash, leak, hang or sanitizer report fails the run: the output shows the
# report from its first line, and the failed run's log and the input that failed are kept in
# <build-dir>/fuzz-failures/<run>/, which the output names (emptied at the start of each run).
# Usage: scripts/fuzz.sh [build-dir] [total seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${1:-build-fuzz}
total=${2:-240}
CC=clang CXX=clang++ cmake -S . -B "$build" -DLIBAPDU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

# The build makes every sanitizer report fatal; this holds whatever options the caller set.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"

shopt -s nullglob
cards=()
others=()
for target in "$build"/fuzz/fuzz_*; do
  case $(basename "$target") in
    fuzz_hostile_card | fuzz_sm_answers) cards+=("$target") ;;
    *) others+=("$target") ;;
  esac
done
if [ $((${#cards[@]} + ${#others[@]})) -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi

cores=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failures=$build/fuzz-failures
rm -rf "$failures"
failed=0

# The hostile card's inputs reach the longest answer the library takes: a Vuvizoduv answer
# collected up to its bound of 64 KiB, in 257 card answers that each bring their status word
# and the input's length bytes, behind the choices and answers that lead to it. The other
# targets take libFuzzer's length (at least that of their longest seed).
hostile_card_max_len=$((72 * 1024))

# One run of a target for the given seconds, from a copy of its seed corpus, logged to the
# given file; an input that fails is written into the run's folder of failures.
run_one() {
  local target=$1 seconds=$2 log=$3 kept=$4 name corpus status=0
  name=$(basename "$target")
  corpus=$(mktemp -d)
  cp -r fuzz/corpus/"${name#fuzz_}"/. "$corpus"/ 2>/dev/null || true
  mkdir -p "$kept"
  # One input that runs for 10 s is a hang.
  local options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
                 -artifact_prefix="$kept/")
  [ "$name" = fuzz_hostile_card ] && options+=(-max_len="$hostile_card_max_len")
  "$target" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  rm -rf "$corpus"
  return $status
}

# A failed run: where its log and input are kept, then the report from its first line (the
# sanitizer's ERROR line, UBSan's "runtime error" or libFuzzer's own ERROR, such as a
# timeout), or the log's end when it has none.
report_failure() {
  local run=$1 log=$2 kept=$3 first
  cp "$log" "$kept/log"
  echo "== $run FAILED; its log and the input that failed are kept in $kept/:"
  find "$kept" -maxdepth 1 -type f ! -name log -printf '   %p\n'
  first=$(grep -n -m1 -E 'ERROR: |runtime error:' "$log" | cut -d: -f1 || true)
  if [ -n "$first" ]; then
    echo "== the report, from its first line (the whole log: $kept/log):"
    tail -n +"$first" "$log" | head -n 200
  else
    echo "== no sanitizer report; the end of the log:"
    tail -n 60 "$log"
  fi
}

# The targets within the given seconds: as many runs at a time as there are cores, each for an
# equal part. Fewer targets than cores run several times at once, each run from its own copy
# of the corpus with its own random seed.
run_group() {
  local seconds=$1
  shift
  [ $# -gt 0 ] || return 0
  local rounds=$((($# + cores - 1) / cores))
  local each=$((seconds / rounds))
  local copies=$((cores / $#))
  [ "$each" -ge 1 ] || each=1
  [ "$copies" -ge 1 ] || copies=1
  echo "== $# targets, ${each}s each, $copies run(s) of each at a time"
  local pids=() runs=() target copy run i
  for target in "$@"; do
    for ((copy = 1; copy <= copies; copy++)); do
      while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do sleep 1; done
      run="$(basename "$target").$copy"
      run_one "$target" "$each" "$logs/$run.log" "$failures/$run" &
      pids+=($!)
      runs+=("$run")
    done
  done
  for i in "${!pids[@]}"; do
    run=${runs[$i]}
    if wait "${pids[$i]}"; then
      echo "== $run: $(grep -h '^Done' "$logs/$run.log" || echo "done")"
      rm -rf "${failures:?}/$run"
    else
      report_failure "$run" "$logs/$run.log" "$failures/$run"
      failed=1
    fi
  done
}

card_answer_seconds=$((total * 2 / 3))
run_group $((total - card_answer_seconds)) "${others[@]}"
run_group "$card_answer_seconds" "${cards[@]}"
rmdir "$failures" 2>/dev/null || true
exit $failed

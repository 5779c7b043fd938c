#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one from its seed corpus. The run takes
# a fixed total time however many targets there are. The two targets that take card answers
# (the hostile card and the secure-messaging answers) get two thirds of it and share the
# cores out; the other targets run first, in the remaining third, as many at a time as there
# are cores. Any crash, leak, hang or sanitizer report fails the run.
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
failed=0

# One run of a target for the given seconds, from a copy of its seed corpus, logged to the
# given file.
run_one() {
  local target=$1 seconds=$2 log=$3 name corpus status=0
  name=$(basename "$target")
  corpus=$(mktemp -d)
  cp -r fuzz/corpus/"${name#fuzz_}"/. "$corpus"/ 2>/dev/null || true
  # One input that runs for 10 s is a hang.
  "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$corpus" >"$log" 2>&1 ||
    status=$?
  rm -rf "$corpus"
  return $status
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
      run_one "$target" "$each" "$logs/$run.log" &
      pids+=($!)
      runs+=("$run")
    done
  done
  for i in "${!pids[@]}"; do
    run=${runs[$i]}
    if wait "${pids[$i]}"; then
      echo "== $run: $(grep -h '^Done' "$logs/$run.log" || echo done)"
    else
      echo "== $run FAILED:"
      tail -n 60 "$logs/$run.log"
      failed=1
    fi
  done
}

card_answer_seconds=$((total * 2 / 3))
run_group $((total - card_answer_seconds)) "${others[@]}"
run_group "$card_answer_seconds" "${cards[@]}"
exit $failed

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one from its seed corpus, as many at
# a time as there are cores. Any crash, leak or sanitizer report fails the run.
# Usage: scripts/fuzz.sh [build-dir] [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${1:-build-fuzz}
seconds=${2:-30}
CC=clang CXX=clang++ cmake -S . -B "$build" -DLIBAPDU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi

logs=$(mktemp -d)
run_one() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus=$(mktemp -d)
  cp -r fuzz/corpus/"${name#fuzz_}"/. "$corpus"/ 2>/dev/null || true
  local status=0
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" >"$logs/$name.log" 2>&1 ||
    status=$?
  rm -rf "$corpus"
  return $status
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do sleep 1; done
  run_one "$target" &
  pids+=($!)
  names+=("$(basename "$target")")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "== ${names[$i]}: $(grep -h '^Done' "$logs/${names[$i]}.log" || echo done)"
  else
    echo "== ${names[$i]} FAILED:"
    tail -n 60 "$logs/${names[$i]}.log"
    failed=1
  fi
done
rm -rf "$logs"
exit $failed

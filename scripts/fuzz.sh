#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one from its seed corpus, as many at
# a time as there are cores. The run takes a fixed total time however many targets there are:
# each gets its share of the cores for an equal part of it. Any crash, leak, hang or sanitizer
# report fails the run.
# Usage: scripts/fuzz.sh [build-dir] [total seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${1:-build-fuzz}
total=${2:-240}
CC=clang CXX=clang++ cmake -S . -B "$build" -DLIBAPDU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi

cores=$(nproc)
rounds=$(( (${#targets[@]} + cores - 1) / cores ))
seconds=$(( total / rounds ))
[ "$seconds" -ge 1 ] || seconds=1
echo "== ${#targets[@]} targets, $cores at a time, ${seconds}s each"

logs=$(mktemp -d)
run_one() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus=$(mktemp -d)
  cp -r fuzz/corpus/"${name#fuzz_}"/. "$corpus"/ 2>/dev/null || true
  local status=0
  # One input that runs for 10 s is a hang.
  "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$corpus" \
    >"$logs/$name.log" 2>&1 ||
    status=$?
  rm -rf "$corpus"
  return $status
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do sleep 1; done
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

#!/usr/bin/env bash
# Builds a library and walks its thirteen native methods on a token, as the Java provider
# would, printing what each returns. Uses the card in a PC/SC reader when one is present,
# otherwise a simulated card (family as the first argument; Java when none).
# The library is libCorvexJ6CF (javax.smartcardio) unless --deliverable Corvex, or the
# environment variable DEMO_DELIVERABLE=Corvex, chooses libCorvex (OpenCard Framework card
# service over the same card).
# With --pcsc, the simulated card sits behind a real PC/SC stack instead: pcscd of its own,
# the virtual reader driver and the card emulator (needs root and no system pcscd running).
# Usage: scripts/demo.sh [--deliverable CorvexJ6CF|Corvex] [--pcsc] [family] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
deliverable=${DEMO_DELIVERABLE:-CorvexJ6CF}
pcsc=0
while [ $# -gt 0 ]; do
  case "$1" in
    --deliverable)
      deliverable=${2:?"--deliverable needs CorvexJ6CF or Corvex"}
      shift 2 ;;
    --pcsc)
      pcsc=1
      shift ;;
    *) break ;;
  esac
done
case "$deliverable" in
  CorvexJ6CF | Corvex) ;;
  *) echo "unknown deliverable '$deliverable': CorvexJ6CF or Corvex" >&2; exit 2 ;;
esac
scripts/install-deps.sh
family=${1:-Java}
# A family's name stands for one of its cards; the cards can be named as well (Velt16, Velt32,
# Velt42, Velt42b, Velt42Fips).
case "$family" in
  Velt) family=Velt42 ;;
esac
build=${2:-build-demo}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$deliverable" apdutest_simcards jvm_test_classes)
[ $pcsc -eq 1 ] && targets+=(card_emulator)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

java=$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
properties=(
  "-Dcorvexj6cf.library=$PWD/$build/Source/Native/libCorvexJ6CF.so"
  "-Dcorvex.library=$PWD/$build/Source/Native/libCorvex.so"
  "-Dapdutest.simcards=$PWD/$build/tests/java/libapdutest_simcards.so"
  # What a deployment sets: javax.smartcardio hands every status word (61xx, 6Cxx) to the
  # library instead of answering it with commands of its own.
  "-Dsun.security.smartcardio.t0GetResponse=false"
  "-Dsun.security.smartcardio.t1GetResponse=false"
)
# javax.smartcardio looks for the PC/SC library outside Debian's multiarch folders.
pcsclib=$(ldconfig -p 2>/dev/null | awk '/libpcsclite\.so\.1 /{print $NF; exit}')
if [ -n "$pcsclib" ]; then
  properties+=("-Dsun.security.smartcardio.library=$pcsclib")
fi

if [ $pcsc -eq 0 ]; then
  exec "${java:-java}" "${properties[@]}" -cp "$build/tests/java/classes" apdutest.demo.Demo \
    "$family" "$deliverable"
fi

. tests/java/pcsc_stack.sh
trap pcsc_stack_stop EXIT
if ! pcsc_stack_start "$PWD/$build/tests/cards/emulator/card_emulator" "$family"; then
  echo "The PC/SC stack cannot run here (see above)." >&2
  exit 1
fi
mapfile -t stack < <(pcsc_stack_java_properties)
"${java:-java}" "${properties[@]}" "${stack[@]}" "-Dapdutest.pcsc.family=$family" \
  -cp "$build/tests/java/classes" apdutest.demo.Demo "$family" "$deliverable"

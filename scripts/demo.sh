#!/usr/bin/env bash
# Builds a library and walks its thirteen native methods on a token, as the Java provider
# would, printing what each returns. Uses the card in a PC/SC reader when one is present,
# otherwise a simulated card (family as the first argument; Java when none).
# The library is libCorvexJ6CF (javax.smartcardio) unless --deliverable Corvex, or the
# environment variable DEMO_DELIVERABLE=Corvex, chooses libCorvex (OpenCard Framework card
# service over the same card).
# Usage: scripts/demo.sh [--deliverable CorvexJ6CF|Corvex] [family] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
deliverable=${DEMO_DELIVERABLE:-CorvexJ6CF}
if [ "${1:-}" = "--deliverable" ]; then
  deliverable=${2:?"--deliverable needs CorvexJ6CF or Corvex"}
  shift 2
fi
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
cmake --build "$build" -j"$(nproc)" --target "$deliverable" apdutest_simcards jvm_test_classes

java=$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
properties=(
  "-Dcorvexj6cf.library=$PWD/$build/Source/Native/libCorvexJ6CF.so"
  "-Dcorvex.library=$PWD/$build/Source/Native/libCorvex.so"
  "-Dapdutest.simcards=$PWD/$build/tests/java/libapdutest_simcards.so"
)
# javax.smartcardio looks for the PC/SC library outside Debian's multiarch folders.
pcsc=/usr/lib/$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)/libpcsclite.so.1
if [ -e "$pcsc" ]; then
  properties+=("-Dsun.security.smartcardio.library=$pcsc")
fi
exec "${java:-java}" "${properties[@]}" -cp "$build/tests/java/classes" apdutest.demo.Demo \
  "$family" "$deliverable"

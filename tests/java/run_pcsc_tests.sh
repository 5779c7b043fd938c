#!/usr/bin/env bash
# The JVM tests of libCorvexJ6CF through a real PC/SC stack: javax.smartcardio's own provider,
# pcscd, the virtual reader driver and the card emulator (pcsc_stack.sh). Each JVM runs with
# -Xcheck:jni and fails on any JNI warning, as the other JVM tests do. Three JVMs in turn:
#   1. the deployment's settings (the provider leaves 61xx and 6Cxx to the library): the walk
#      of every family and the cases only a real stack shows;
#   2. the provider's defaults, which answer 61xx and 6Cxx themselves;
#   3. the card removed mid-walk, last: the driver takes pcscd down with it.
# Exits 77 (skipped) when the stack cannot run here, saying why.
#
# Usage: run_pcsc_tests.sh JAVA JUNIT CLASSES CORVEXJ6CF CORVEX SIMCARDS PROBE OCFPROBE
#                          EMULATOR [PRELOAD]
set -uo pipefail
java=$1 junit=$2 classes=$3 corvexj6cf=$4 corvex=$5 simcards=$6 probe=$7 ocfprobe=$8
emulator=$9 preload=${10:-}
here=$(dirname "$0")
# shellcheck source=pcsc_stack.sh
. "$here/pcsc_stack.sh"

SKIPPED=77
# Below CTest's own timeout, so that the clean-up below always runs.
JVM_TIMEOUT=${PCSC_JVM_TIMEOUT:-240}

jvm_pid=
stop_everything() {
  [ -n "$jvm_pid" ] && pcsc_stack_end "$jvm_pid"
  pcsc_stack_stop
}
trap stop_everything EXIT
trap 'exit 130' INT TERM

pcsc_stack_start "$emulator" DataStore DataStore
case $? in
  0) ;;
  1|2)
    echo "SKIPPED: the PC/SC tests need a pcscd of their own and cannot run here." >&2
    exit $SKIPPED ;;
esac
echo "pcscd (pid $PCSC_STACK_PCSCD_PID) and the card emulator (pid $PCSC_STACK_EMULATOR_PID)" \
     "serve \"$PCSC_STACK_READER\""

# What a deployment sets: the provider hands every status word to the library.
deployment=(-Dsun.security.smartcardio.t0GetResponse=false
            -Dsun.security.smartcardio.t1GetResponse=false)

environment=()
if [ -n "$preload" ]; then
  # The JVM handles its own SIGSEGV and keeps memory until exit: let it.
  asan=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:use_sigaltstack=0
  environment=("LD_PRELOAD=$preload" "ASAN_OPTIONS=$asan"
               "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
fi

failed=0
run_jvm() {  # title, then the JVM's own options, then "--", then the launcher's selection
  local title=$1
  shift
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  echo "=== $title"
  local stack log="$PCSC_STACK_DIR/jvm.log"
  mapfile -t stack < <(pcsc_stack_java_properties)
  # In the background, so that a signal to this script ends the JVM too, by its id.
  env "${environment[@]}" timeout -k 10 "$JVM_TIMEOUT" "$java" -Xcheck:jni \
    "-Dcorvexj6cf.library=$corvexj6cf" "-Dcorvex.library=$corvex" \
    "-Dapdutest.simcards=$simcards" "-Dapdutest.probe=$probe" "-Dapdutest.ocfprobe=$ocfprobe" \
    "${stack[@]}" "${options[@]}" \
    -jar "$junit" --class-path "$classes" --disable-banner --disable-ansi-colors \
    --details=tree --fail-if-no-tests "$@" > "$log" 2>&1 &
  jvm_pid=$!
  wait "$jvm_pid"
  local status=$?
  jvm_pid=
  cat "$log"
  if grep -qE "WARNING in native method|FATAL ERROR in native method|WARNING: JNI local refs" \
       "$log"; then
    echo "FAILED: the JVM reported a JNI problem (see above)"
    failed=1
  elif [ $status -ne 0 ]; then
    echo "FAILED: $title (exit status $status)"
    failed=1
  fi
}

run_jvm "the deployment's settings" "${deployment[@]}" -- \
  --select-package apdutest.pcsc --include-tag pcsc --exclude-tag own-jvm
run_jvm "the provider's defaults" -- --select-class apdutest.pcsc.ProviderDefaultsTest
run_jvm "the card removed" "${deployment[@]}" -- --select-class apdutest.pcsc.CardRemovalTest
echo "(pcscd ends soon after the card has left: the virtual reader driver aborts it then)"

if [ $failed -ne 0 ]; then
  echo "--- pcscd's log"
  tail -n 40 "$PCSC_STACK_DIR/pcscd.log"
fi
exit $failed

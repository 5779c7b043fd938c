# A private PC/SC stack for the tests, the benchmark and the demo, sourced by bash scripts:
# pcscd in the foreground with a reader configuration of its own (the virtual reader
# driver in its reversed mode, connecting to 127.0.0.1 only) and the card emulator of
# tests/cards/emulator serving simulated cards to the reader's two slots.
#
#   pcsc_stack_unavailable              prints why the stack cannot run here, or nothing
#   pcsc_stack_start EMULATOR [FAMILY [FAMILY]]
#   pcsc_stack_java_properties          -D options that reach the stack from a JVM, one a line
#   pcsc_stack_stop                     stops what pcsc_stack_start started, by process id
#
# pcscd 1.9.9 ignores a private socket name: it always serves /run/pcscd/pcscd.comm, so it
# needs root, and it cannot run beside a system pcscd. Runs of the stack on one machine take
# turns on a lock. Everything started here ends when the calling shell ends (pcscd and the
# emulator are told so at start), and pcsc_stack_stop ends it at once.

PCSC_STACK_READER="LibAPDU virtual reader"
PCSC_STACK_DRIVER=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
PCSC_STACK_SOCKET=/run/pcscd/pcscd.comm
PCSC_STACK_PIDFILE=/run/pcscd/pcscd.pid
PCSC_STACK_LOCK=/run/lock/libapdu-pcsc-stack.lock
[ -d /run/lock ] || PCSC_STACK_LOCK=/tmp/libapdu-pcsc-stack.lock
PCSC_STACK_LOCK_WAIT=${PCSC_STACK_LOCK_WAIT:-300}
PCSC_STACK_DIR=
PCSC_STACK_PCSCD_PID=
PCSC_STACK_EMULATOR_PID=

pcsc_stack_pcscd() {
  command -v pcscd 2>/dev/null || { [ -x /usr/sbin/pcscd ] && echo /usr/sbin/pcscd; }
}

# The PC/SC client library; javax.smartcardio looks for it outside Debian's multiarch folders.
pcsc_stack_library() {
  ldconfig -p 2>/dev/null | awk '/libpcsclite\.so\.1 /{print $NF; exit}'
}

# A pcscd of someone else's: a live process behind the pid file, or a listener on the socket
# (systemd's socket activation listens before any pcscd runs).
pcsc_stack_foreign_pcscd() {
  if [ -r "$PCSC_STACK_PIDFILE" ]; then
    local pid
    pid=$(tr -dc 0-9 < "$PCSC_STACK_PIDFILE")
    if [ -n "$pid" ] && [ "$pid" != "$PCSC_STACK_PCSCD_PID" ] && kill -0 "$pid" 2>/dev/null; then
      echo "a pcscd is running (pid $pid)"
      return 0
    fi
  fi
  # A listening socket carries the flag 00010000 in /proc/net/unix.
  if awk -v path="$PCSC_STACK_SOCKET" \
       '$NF == path && $4 == "00010000" {found=1} END {exit !found}' /proc/net/unix 2>/dev/null
  then
    echo "something listens on $PCSC_STACK_SOCKET (a pcscd, or systemd's pcscd.socket)"
    return 0
  fi
  return 1
}

pcsc_stack_unavailable() {
  if [ "$(uname -s)" != Linux ]; then
    echo "the virtual reader stack is built for Linux"
  elif [ -z "$(pcsc_stack_pcscd)" ]; then
    echo "pcscd is not installed (Debian package pcscd; scripts/install-deps.sh installs it)"
  elif [ ! -e "$PCSC_STACK_DRIVER" ]; then
    echo "the virtual reader driver is not installed (Debian package vsmartcard-vpcd)"
  elif [ -z "$(pcsc_stack_library)" ]; then
    echo "libpcsclite.so.1 is not installed (Debian package libpcsclite1)"
  elif [ "$(id -u)" -ne 0 ]; then
    echo "pcscd needs root here: pcscd 1.9.9 serves $PCSC_STACK_SOCKET whatever it is told"
  fi
}

pcsc_stack_wait_for() {  # tries, then a command
  local tries=$1
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    tries=$((tries - 1))
    sleep 0.1
  done
  return 1
}

pcsc_stack_alive() { kill -0 "$1" 2>/dev/null; }

pcsc_stack_ports_known() { [ -s "$PCSC_STACK_DIR/emulator.out" ]; }

pcsc_stack_pcscd_ready() {
  pcsc_stack_alive "$PCSC_STACK_PCSCD_PID" && [ -S "$PCSC_STACK_SOCKET" ] &&
    grep -qs "daemon ready" "$PCSC_STACK_DIR/pcscd.log"
}

# Starts the emulator, then pcscd. Returns 1 with the reason on stderr when it cannot; the
# reason of a foreign pcscd is returned as 2, so that callers can tell it apart.
pcsc_stack_start() {
  local emulator=$1
  shift
  local reason
  reason=$(pcsc_stack_unavailable)
  if [ -n "$reason" ]; then
    echo "$reason" >&2
    return 1
  fi
  # Runs on one machine take turns: each starts the one pcscd there is.
  exec {PCSC_STACK_LOCK_FD}> "$PCSC_STACK_LOCK"
  if ! flock -w "$PCSC_STACK_LOCK_WAIT" "$PCSC_STACK_LOCK_FD"; then
    echo "another run held the PC/SC stack for ${PCSC_STACK_LOCK_WAIT}s" >&2
    return 2
  fi
  if reason=$(pcsc_stack_foreign_pcscd); then
    echo "$reason; this stack starts a pcscd of its own and cannot run beside it" \
         "(stop it first, e.g. systemctl stop pcscd.socket pcscd)" >&2
    return 2
  fi

  PCSC_STACK_DIR=$(mktemp -d /tmp/libapdu-pcsc.XXXXXX)
  mkdir "$PCSC_STACK_DIR/readers"
  "$emulator" --control "$PCSC_STACK_DIR/control" "$@" \
    > "$PCSC_STACK_DIR/emulator.out" 2> "$PCSC_STACK_DIR/emulator.err" &
  PCSC_STACK_EMULATOR_PID=$!
  if ! pcsc_stack_wait_for 100 pcsc_stack_ports_known; then
    echo "the card emulator did not start:" >&2
    cat "$PCSC_STACK_DIR/emulator.err" >&2
    return 1
  fi
  local port
  port=$(awk '{print $2}' "$PCSC_STACK_DIR/emulator.out")
  # A host name before the port puts the driver in its reversed mode: it connects to the
  # emulator instead of listening on every interface.
  cat > "$PCSC_STACK_DIR/readers/vpcd" <<EOF
FRIENDLYNAME "$PCSC_STACK_READER"
DEVICENAME   127.0.0.1:$port
LIBPATH      $PCSC_STACK_DRIVER
EOF
  local pdeathsig=()
  if command -v setpriv >/dev/null 2>&1; then
    pdeathsig=(setpriv --pdeathsig TERM --)
  fi
  # The driver aborts pcscd once a slot's connection drops (it then polls an invalid
  # socket); such an end must not leave a core file behind.
  (ulimit -c 0; exec "${pdeathsig[@]}" "$(pcsc_stack_pcscd)" --foreground --info \
     --config "$PCSC_STACK_DIR/readers" > "$PCSC_STACK_DIR/pcscd.log" 2>&1) &
  PCSC_STACK_PCSCD_PID=$!
  if ! pcsc_stack_wait_for 100 pcsc_stack_pcscd_ready; then
    echo "pcscd did not start:" >&2
    tail -n 20 "$PCSC_STACK_DIR/pcscd.log" >&2
    return 1
  fi
  return 0
}

# One option a line: mapfile -t options < <(pcsc_stack_java_properties)
pcsc_stack_java_properties() {
  printf '%s\n' "-Dsun.security.smartcardio.library=$(pcsc_stack_library)" \
                 "-Dapdutest.pcsc.control=$PCSC_STACK_DIR/control" \
                 "-Dapdutest.pcsc.reader=$PCSC_STACK_READER" \
                 "-Dapdutest.pcsc.emulator=$PCSC_STACK_EMULATOR_PID"
}

# Also under set -e: a process that has ended already is no failure here.
pcsc_stack_end() {  # pid: TERM, then KILL after five seconds
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local tries=50
  while pcsc_stack_alive "$pid" && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

pcsc_stack_stop() {
  pcsc_stack_end "$PCSC_STACK_PCSCD_PID"
  pcsc_stack_end "$PCSC_STACK_EMULATOR_PID"
  PCSC_STACK_PCSCD_PID=
  PCSC_STACK_EMULATOR_PID=
  if [ -n "$PCSC_STACK_DIR" ]; then
    rm -rf "$PCSC_STACK_DIR"
    PCSC_STACK_DIR=
  fi
  if [ -n "${PCSC_STACK_LOCK_FD:-}" ]; then
    exec {PCSC_STACK_LOCK_FD}>&-
    PCSC_STACK_LOCK_FD=
  fi
}

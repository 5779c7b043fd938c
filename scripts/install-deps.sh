#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian 12 machine. pcscd and the
# virtual reader driver serve the tests through a real PC/SC stack; installing them starts no
# pcscd (the tests start their own).
set -euo pipefail

packages=(g++ cmake make libssl-dev libutfcpp-dev libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev openjdk-17-jdk-headless junit5 locales
          pcscd vsmartcard-vpcd)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
  # pcscd came in for the tests alone, which start a pcscd of their own and cannot run beside
  # the system's: stop the socket activation that the package has just started.
  if [[ " ${missing[*]} " == *" pcscd "* ]] && [ -d /run/systemd/system ]; then
    $sudo_cmd systemctl stop pcscd.socket pcscd.service 2>/dev/null || true
  fi
fi

# An 8-bit locale for the locale-conversion tests.
if ! locale -a 2>/dev/null | grep -qi '^en_US\.iso88591$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1 || true
fi

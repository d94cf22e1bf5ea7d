#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: apt-get update runs only when something is missing.
# Usage: scripts/setup.sh [build|test]   (test adds what only the test run needs)
set -euo pipefail

what=${1:-build}

pkgs=(
  cmake g++ ninja-build pkg-config
  juce-modules-source-data libstb-dev
  libcairo2-dev libfreetype-dev libx11-dev fonts-roboto-unhinted
)
if [ "$what" = test ]; then
  pkgs+=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev binutils ardour
         xvfb libxtst-dev libxfixes-dev)
  # The Ardour checks: signals and levels (sox), Ardour's window under a virtual X
  # server, driven and photographed (xdotool, imagemagick, xwininfo).
  pkgs+=(sox xdotool imagemagick x11-utils)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

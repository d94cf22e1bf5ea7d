#!/usr/bin/env bash
# Installs what the build needs, builds the bundle and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Tovrak
cmake --install build
echo "Installed: ${HOME}/.vst3/Tovrak.vst3"

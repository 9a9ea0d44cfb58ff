#!/usr/bin/env bash
# Configures and builds Brisel in build/ (or $BRISEL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISEL_BUILD_DIR:-build}
. scripts/launcher.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$build" --parallel "${BRISEL_BUILD_JOBS:-$(nproc)}"

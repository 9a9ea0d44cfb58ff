#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
bash scripts/build.sh
build=${BRISEL_BUILD_DIR:-build}
run_ctest() { ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" "$@"; }
if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  run_ctest "$@"
else
  export -f run_ctest
  export build
  bash scripts/with-desktop.sh bash -c 'run_ctest "$@"' bash "$@"
fi

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite. The core's and
# the application's headless tests also run under AddressSanitizer and UBSan
# (BRISEL_SANITIZE=0 skips that).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
bash scripts/build.sh
# The Debian package: built, checked by lintian, and (in CI, or where no brisel package is
# installed and none runs from /usr/bin) installed, run and removed again.
bash scripts/package.sh --check
build=${BRISEL_BUILD_DIR:-build}
jobs=$(nproc)

asan=""
if [ "${BRISEL_SANITIZE:-1}" != 0 ]; then
  asan="$build-asan"
  if [ ! -f "$asan/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRISEL_SANITIZE=ON -DBRISEL_BENCH=OFF "${launcher[@]}" >/dev/null
  fi
  cmake --build "$asan" --parallel "$jobs" --target brisel_core_tests brisel_app_tests brisel
fi

# Every part runs, and a failure in any of them fails the whole.
run_tests() {
  local failed=0
  if [ -n "$asan" ]; then
    echo "== core and app tests under AddressSanitizer and UBSan"
    ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$asan" -L core --output-on-failure --timeout 300 -j "$jobs" || failed=1
    # Qt keeps some allocations until exit on purpose; leaks are checked in the core only.
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$asan" -L app --output-on-failure --timeout 300 -j "$jobs" || failed=1
  fi
  echo "== all tests"
  # A test that fails is run once more: the real programs of the desktop tests (LibreOffice,
  # the browsers) start slowly on a loaded machine. Both runs' output stays in the log.
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" --repeat until-pass:2 "$@" || failed=1
  return "$failed"
}

if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  run_tests "$@"
else
  export -f run_tests
  export build asan jobs
  bash scripts/with-desktop.sh bash -c 'run_tests "$@"' bash "$@"
fi

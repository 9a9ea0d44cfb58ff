#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite. The core's and
# the application's headless tests also run under AddressSanitizer and UBSan
# (BRISEL_SANITIZE=0 skips that). BRISEL_JOBS=n caps the compilers and the tests run at
# once (the number of cores by default). Each phase prints how long it took; the last one,
# the whole suite, ends with ctest's summary and one line naming the tests that passed only
# on their second run and the skipped ones.
set -euo pipefail
cd "$(dirname "$0")/.."

# phase_done NAME [STARTED]: the phase took from STARTED (or the end of the last one) to now.
phase_began=$EPOCHSECONDS
phases=""
phase_done() {
  local took=$((EPOCHSECONDS - ${2:-$phase_began}))
  echo "== $1: $took s"
  phases="$phases${phases:+, }$1 $took s"
  phase_began=$EPOCHSECONDS
}

# quietly CMD...: CMD's output only when it fails (a build's progress lines are noise in the log).
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log"
  rm -f "$log"
  return "$status"
}

bash scripts/deps.sh --test
phase_done deps
jobs=${BRISEL_JOBS:-$(nproc)}
# A compiler of the heaviest sources takes up to 1 GiB: no more of them than the memory holds.
memory_gib=$(awk '/MemAvailable/ {print int($2 / 1048576)}' /proc/meminfo)
build_jobs=$((memory_gib < jobs ? (memory_gib > 1 ? memory_gib : 1) : jobs))
# Nobody steps through a CI build in a debugger: line tables (for backtraces) are enough there.
ci_flags=()
[ "${CI:-}" = true ] && ci_flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
BRISEL_BUILD_JOBS=$build_jobs quietly bash scripts/build.sh "${ci_flags[@]}"
phase_done build
build=${BRISEL_BUILD_DIR:-build}

# The Debian package: built, checked by lintian, and (in CI, or where no brisel package is
# installed and none runs from /usr/bin) installed, run and removed again. It is made beside
# the sanitizer build, which keeps the cores busy while lintian and the install check use
# one; its output follows when it is done.
package_began=$EPOCHSECONDS
package_log=$(mktemp)
# The two builds share the compilers the memory allows, half of them the package's; once
# the sanitizer build is done, the package's next build takes them all (its job file).
package_jobs=$((build_jobs / 2 > 1 ? build_jobs / 2 : 1))
[ "${BRISEL_SANITIZE:-1}" = 0 ] && package_jobs=$build_jobs
sanitizer_jobs=$((build_jobs - package_jobs > 1 ? build_jobs - package_jobs : 1))
package_jobs_file=$(mktemp)
echo "$package_jobs" >"$package_jobs_file"
BRISEL_BUILD_JOBS_FILE=$package_jobs_file bash scripts/package.sh --check >"$package_log" 2>&1 &
package_pid=$!
# Whatever stops this script, the package check is not left running on its own.
trap 'wait "$package_pid" 2>/dev/null || true' EXIT

asan=""
if [ "${BRISEL_SANITIZE:-1}" != 0 ]; then
  asan="$build-asan"
  if [ ! -f "$asan/CMakeCache.txt" ]; then
    . scripts/launcher.sh
    # Line tables are all the sanitizers' reports need.
    cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBRISEL_SANITIZE=ON \
      -DBRISEL_BENCH=OFF "${launcher[@]}" >/dev/null
  fi
  quietly cmake --build "$asan" --parallel "$sanitizer_jobs" --target brisel_core_tests brisel_app_tests brisel
  phase_done "sanitizer build"
fi
echo "$build_jobs" >"$package_jobs_file"
package_status=0
wait "$package_pid" || package_status=$?
cat "$package_log"
rm -f "$package_log" "$package_jobs_file"
[ "$package_status" -eq 0 ] || { echo "the package check failed" >&2; exit 1; }
phase_done "package (beside the sanitizer build)" "$package_began"

# open_desktops: private desktops beside the one the tests run in.
. scripts/desktops.sh

# Every part runs, and a failure in any of them fails the whole.
run_tests() {
  local failed=0
  if [ -n "$asan" ]; then
    echo "== core and app tests under AddressSanitizer and UBSan"
    ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$asan" -L core --output-on-failure --timeout 300 -j "$jobs" || failed=1
    # Qt keeps some allocations until exit on purpose; leaks are checked in the core only.
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$asan" -L app --output-on-failure --timeout 300 -j "$jobs" || failed=1
    phase_done "sanitizer tests"
  fi
  local resources=() envs="" side=1
  if [ "$desktops" -gt 1 ]; then
    envs=$(mktemp -d)
    if open_desktops "$envs" "$desktops"; then
      export BRISEL_DESKTOP_ENVS=$envs
      resources=(--resource-spec-file "$envs/desktops.json")
      side=$desktops
    fi
  fi
  echo "== all tests, the desktop tests on $side desktop(s) (so far: $phases)"
  # A test that fails is run once more: the real programs of the desktop tests (LibreOffice,
  # the browsers) start slowly on a loaded machine. Both runs' output stays in the log, and
  # the line after the summary names the test (scripts/ctest-notes.sh).
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" --repeat until-pass:2 \
    --output-junit "$notes/junit.xml" "${resources[@]}" "$@" | tee "$notes/ctest.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
  if [ -n "$envs" ]; then
    touch "$envs/stop"
    wait
    rm -rf "$envs"
  fi
  return "$failed"
}

notes=$(mktemp -d)
status=0
if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # The desktop tests run one at a time on the desktop the run was started from.
  desktops=1
  run_tests "$@" || status=$?
else
  # Private desktops: as many as the machine's cores keep responsive (BRISEL_DESKTOPS sets it).
  desktops=${BRISEL_DESKTOPS:-$((jobs >= 12 ? 3 : jobs >= 6 ? 2 : 1))}
  export -f run_tests open_desktops desktop_env phase_done
  export build asan jobs desktops phases phase_began notes
  bash scripts/with-desktop.sh bash -c 'run_tests "$@"' bash "$@" || status=$?
fi
# Printed once the desktops are closed, so that it is the last line.
bash scripts/ctest-notes.sh "$notes/ctest.log" "$notes/junit.xml"
rm -rf "$notes"
exit "$status"

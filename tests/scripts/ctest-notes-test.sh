#!/usr/bin/env bash
# The line after the test run's summary: a tiny project run by ctest as scripts/test.sh runs
# it (a failed test runs once more, results in JUnit), and what scripts/ctest-notes.sh makes
# of its output.
set -uo pipefail
notes=$1/scripts/ctest-notes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(notes NONE)
enable_testing()
# Fails the first time only.
add_test(NAME Road.Flaky COMMAND bash -c "[ -e ran ] || { touch ran; echo 'the card never came'; exit 1; }")
add_test(NAME Road.Steady COMMAND true)
add_test(NAME Road.Broken COMMAND false)
# As GoogleTest reports a skip, with and without a message.
add_test(NAME Road.NoZenity COMMAND printf "%s\\n" "[ RUN      ] Road.NoZenity" "x.cpp:76: Skipped"
  "zenity is not installed (a & b <c>)" "" "[  SKIPPED ] Road.NoZenity (0 ms)")
add_test(NAME Road.Quiet COMMAND printf "%s\\n" "[ RUN      ] Road.Quiet" "x.cpp:9: Skipped" ""
  "[  SKIPPED ] Road.Quiet (0 ms)")
set_tests_properties(Road.NoZenity Road.Quiet PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
# As a script reports one.
add_test(NAME desktops COMMAND bash -c "echo starting; echo 'no Xvfb here'; exit 77")
set_tests_properties(desktops PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work" -B "$work/b" >/dev/null || exit 1
(cd "$work/b" && ctest --repeat until-pass:2 --output-junit "$work/junit.xml" >"$work/ctest.log" 2>&1)
got=$(bash "$notes" "$work/ctest.log" "$work/junit.xml")
want="Passed only on their second run: Road.Flaky. Skipped: Road.NoZenity (zenity is not installed (a & b <c>)), Road.Quiet (no reason given), desktops (no Xvfb here)."
failed=0
[ "$got" = "$want" ] || { echo "FAILED: got:  $got"; echo "        want: $want"; failed=1; }
got=$(bash "$notes" "$work/none.log" "$work/none.xml")
[ -z "$got" ] || { echo "FAILED: without ctest's files it printed: $got"; failed=1; }
# Nothing retried, nothing skipped.
(cd "$work/b" && ctest -R Steady --repeat until-pass:2 --output-junit "$work/junit.xml" >"$work/ctest.log" 2>&1)
got=$(bash "$notes" "$work/ctest.log" "$work/junit.xml")
[ "$got" = "Passed only on their second run: none. Skipped: none." ] || { echo "FAILED: a quiet run gave: $got"; failed=1; }
exit "$failed"

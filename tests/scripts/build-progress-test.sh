#!/usr/bin/env bash
# What scripts/run.sh shows of a build: nothing for one that is up to date, a share for
# each tenth of one that builds.
set -uo pipefail
progress=$1/scripts/build-progress.awk
failed=0
expect() {
  local got
  got=$(printf "$2" | awk -v tty= -f "$progress" 2>&1)
  [ "$got" = "$3" ] || { echo "FAILED: $1: got [$got], not [$3]"; failed=1; }
}
expect "an up-to-date build" '[0/2] Re-checking globbed directories...\nninja: no work to do.\n' ""
expect "CMake run again" '[0/2] Re-checking globbed directories...\n[1/2] Re-running CMake...\n' ""
expect "a build of four steps" \
  '[0/2] Re-checking globbed directories...\n[1/4] Building a\n[2/4] Building b\n[3/4] Building c\n[4/4] Linking\n' \
  "$(printf 'Building: 25%%\nBuilding: 50%%\nBuilding: 75%%\nBuilding: 100%%')"
exit "$failed"

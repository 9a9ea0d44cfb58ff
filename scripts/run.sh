#!/usr/bin/env bash
# Installs what is missing, builds Brisel and starts it in the tray. With arguments it runs
# the brisel executable with them (for example --ask aiFix).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${BRISEL_BUILD_DIR:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's own output goes to the log; its progress ("[120/508]") is shown as a share on
# one line of a terminal, else once for each tenth. The checks ninja makes before it knows
# what to build ("[0/2] Re-checking globbed directories...", CMake's re-run) are no steps:
# an up-to-date build shows nothing.
[ -f "$build/CMakeCache.txt" ] || echo "Building Brisel (the first build takes several minutes)…" >&2
set +e
bash scripts/build.sh 2>&1 | tee "$log" | awk -v tty="$([ -t 2 ] && echo 1)" '
  /Re-checking globbed directories|Re-running CMake/ { next }
  match($0, /^\[[0-9]+\/[0-9]+\]/) {
    split(substr($0, 2, RLENGTH - 2), n, "/")
    share = int(100 * n[1] / n[2])
    if (tty) printf "\rBuilding: %3d%% (%d of %d steps)", share, n[1], n[2] > "/dev/stderr"
    else if (share >= next_share) { printf "Building: %d%%\n", share > "/dev/stderr"; next_share = share - share % 10 + 10 }
    shown = 1
  }
  END { if (tty && shown) printf "\n" > "/dev/stderr" }'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  exit "$status"
fi
rm -f "$log"
trap - EXIT
exec "$build/app/brisel" "$@"

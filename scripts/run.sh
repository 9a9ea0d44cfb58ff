#!/usr/bin/env bash
# Installs what is missing, builds Brisel and starts it in the tray. With arguments it runs
# the brisel executable with them (for example --ask aiFix).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${BRISEL_BUILD_DIR:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's own output goes to the log; its progress is shown (scripts/build-progress.awk).
[ -f "$build/CMakeCache.txt" ] || echo "Building Brisel (the first build takes several minutes)…" >&2
set +e
bash scripts/build.sh 2>&1 | tee "$log" | awk -v tty="$([ -t 2 ] && echo 1)" -f scripts/build-progress.awk
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  exit "$status"
fi
rm -f "$log"
trap - EXIT
exec "$build/app/brisel" "$@"

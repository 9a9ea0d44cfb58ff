#!/usr/bin/env bash
# Installs what is missing, builds Brisel and starts it in the tray. With arguments it runs
# the brisel executable with them (for example --ask aiFix).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash scripts/build.sh >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
build=${BRISEL_BUILD_DIR:-build}
rm -f "$log"
trap - EXIT
exec "$build/app/brisel" "$@"

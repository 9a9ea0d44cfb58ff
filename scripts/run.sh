#!/usr/bin/env bash
# Installs what is missing, builds Brisel and starts it. With arguments it runs the brisel
# executable with them (for example --ask aiFix); without, until the tray application is
# complete, it classifies the text on standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash scripts/build.sh >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
build=${BRISEL_BUILD_DIR:-build}
if [ $# -gt 0 ]; then
  "$build/app/brisel" "$@"
  exit $?
fi
"$build/tools/brisel-classify"

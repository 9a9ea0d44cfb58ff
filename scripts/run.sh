#!/usr/bin/env bash
# Installs what is missing, builds Brisel and starts it. With arguments it runs the brisel
# executable with them (for example --ask aiFix); without, until the tray application is
# complete, it classifies the text on standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh >/dev/null
build=${BRISEL_BUILD_DIR:-build}
if [ $# -gt 0 ]; then
  exec "$build/app/brisel" "$@"
fi
exec "$build/tools/brisel-classify"

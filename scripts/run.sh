#!/usr/bin/env bash
# Installs what is missing, builds Brisel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
build=${BRISEL_BUILD_DIR:-build}
if [ -x "$build/app/brisel" ]; then
  exec "$build/app/brisel" "$@"
fi
exec "$build/tools/brisel-classify" "$@"

#!/usr/bin/env bash
# Start-up and footprint against programs a user already runs, side by side in one run:
# the tray application against CopyQ and a bare Qt 6 tray icon under trayer, `--ask aiFix`
# against curl, `--hook` against a minimal C program on the hook socket. Builds the references, runs
# bench/footprint.py in a private desktop and prints a table of medians and their ratios.
# PAIRS (15) sets the runs of each program, IDLE (15) when resident memory is read (0: not
# at all), ONLY a comma list of tray, ask, hook; BRISEL_OTHER another build of brisel to
# run beside Brisel in every comparison. Needs `bash scripts/deps.sh --bench`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISEL_BUILD_DIR:-build}
exe=${BRISEL_EXE:-$build/app/brisel}
[ -n "${BRISEL_EXE:-}" ] || cmake --build "$build" --target brisel >/dev/null

helpers=$(mktemp -d)
trap 'rm -rf "$helpers"' EXIT
cc -O2 -o "$helpers/run" bench/footprint/run.c
# shellcheck disable=SC2046
cc -O2 -o "$helpers/watch" bench/footprint/watch.c $(pkg-config --cflags --libs dbus-1 xcb)
for c in hook standin; do
  cc -O2 -o "$helpers/$c" "bench/footprint/$c.c"
done
# shellcheck disable=SC2046
c++ -O2 -fPIC -std=c++17 -o "$helpers/baretray" bench/footprint/baretray.cpp \
  $(pkg-config --cflags --libs Qt6Widgets Qt6DBus)

bash scripts/with-desktop.sh python3 bench/footprint.py "$exe" "$helpers"

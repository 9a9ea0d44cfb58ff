#!/usr/bin/env bash
# Times the whole `brisel --snapshot DIR` run (start, every image, exit) into a fresh folder,
# with settings of the bench's own, and prints the median and the slowest of the runs, the
# number of images and brisel's peak memory. Aim: all the images in under 3 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISEL_BUILD_DIR:-build}
runs=${RUNS:-10}
exe=$build/app/brisel
cmake --build "$build" --target brisel >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config"
snap() {
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY BRISEL_CONFIG_DIR="$tmp/config" "$@" "$exe" --snapshot "$tmp/out"
}
snap >/dev/null # warm up the file cache
now() { date +%s%N; }
times=()
for i in $(seq "$runs"); do
  rm -rf "$tmp/out"
  start=$(now)
  snap >"$tmp/paths"
  times+=($(($(now) - start)))
done
images=$(wc -l <"$tmp/paths")
peak_kb=$(snap /usr/bin/time -f %M 2>&1 >/dev/null | tail -1)

printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" -v images="$images" -v kb="$peak_kb" '
  { t[NR] = $1 }
  END {
    printf "brisel --snapshot: %d images, median %.0f ms, slowest %.0f ms of %d runs (aim: under 3000 ms)\n",
      images, t[int((n + 1) / 2)] / 1e6, t[n] / 1e6, n
    printf "brisel peak memory: %.1f MB\n", kb / 1024
  }'

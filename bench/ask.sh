#!/usr/bin/env bash
# Times `brisel --ask aiFix` against curl sending the same request body, with the same
# headers, to the same local fake Messages server, and prints the ratio of their wall
# times and brisel's peak memory. The credential is the sign-in token of a fake `ant` tool.
# Aim: at most 2x curl's wall time and under 40 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISEL_BUILD_DIR:-build}
runs=${RUNS:-30}
exe=$build/app/brisel
server=$build/bench/bench_app_fake_messages
cmake --build "$build" --target brisel bench_app_fake_messages >/dev/null

tmp=$(mktemp -d)
trap 'exec 3>&-; [ -n "${server_pid:-}" ] && wait "$server_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
mkfifo "$tmp/in" "$tmp/out"
"$server" "$tmp/body.json" <"$tmp/in" >"$tmp/out" &
server_pid=$!
exec 3>"$tmp/in" # the server runs while this stays open
read -r url <"$tmp/out"

mkdir -p "$tmp/home/.local/bin" "$tmp/config"
cp tests/app/tools/ant "$tmp/home/.local/bin/ant"
printf '{"messagesHost": "%s", "aiProvider": "apiKey"}\n' "$url" >"$tmp/config/settings.json"
input="Their is two new mockup for you to reviews."
ask() {
  printf '%s' "$input" | env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY BRISEL_CONFIG_DIR="$tmp/config" \
    HOME="$tmp/home" PATH=/usr/bin:/bin "$@" "$exe" --ask aiFix
}
ask >/dev/null # warm up; the server keeps this request's body for curl
for _ in $(seq 50); do [ -s "$tmp/body.json" ] && break; sleep 0.02; done
post() {
  curl -sS -N -o /dev/null -X POST "$url/v1/messages" -H "content-type: application/json" \
    -H "anthropic-version: 2026-10-21" -H "anthropic-beta: server-side-fallback-2026-07-01" \
    -H "authorization: Bearer tok-fake-123" --data-binary "@$tmp/body.json"
}
post

now() { date +%s%N; }
start=$(now)
for _ in $(seq "$runs"); do ask >/dev/null; done
ours=$(($(now) - start))
start=$(now)
for _ in $(seq "$runs"); do post; done
theirs=$(($(now) - start))
peak_kb=$(ask /usr/bin/time -f %M 2>&1 >/dev/null | tail -1)

awk -v o="$ours" -v t="$theirs" -v n="$runs" -v kb="$peak_kb" 'BEGIN {
  printf "brisel --ask aiFix: %.1f ms per run\n", o / n / 1e6
  printf "curl, same request: %.1f ms per run\n", t / n / 1e6
  printf "wall-time ratio:    %.2fx (aim: at most 2x)\n", o / t
  printf "brisel peak memory: %.1f MB (aim: under 40 MB)\n", kb / 1024
}'

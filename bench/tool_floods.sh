#!/usr/bin/env bash
# Peak memory of `brisel --ask aiFix` against helper tools that flood their output, each
# beside a run whose tool answers at once. Aim: every flood under 64 MB above that run.
# FLOODS picks the cases, FLOOD_SECONDS (10) how long the endless ones print.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRISEL_BUILD_DIR:-build}
exe=${BRISEL_EXE:-$build/app/brisel}
[ -n "${BRISEL_EXE:-}" ] || cmake --build "$build" --target brisel >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/home/.local/bin" "$tmp/config"
cat >"$tmp/bin/claude" <<'TOOL'
#!/usr/bin/env bash
cat >/dev/null
result='{"type":"result","subtype":"success","is_error":false,"result":"Fine."}'
case "$FLOOD" in
  none) ;;
  stderr-endless) timeout "$FLOOD_SECONDS" yes 'warning: noise' >&2 ;;
  stderr-300mb) head -c 314572800 /dev/zero | tr '\0' '\n' >&2 ;;
  line-300mb) head -c 314572800 /dev/zero | tr '\0' x; exit 0 ;;
  line-50mb) head -c 52428800 /dev/zero | tr '\0' x; printf '\n' ;;
esac
echo "$result"
TOOL
cat >"$tmp/home/.local/bin/ant" <<'TOOL'
#!/usr/bin/env bash
case "$FLOOD" in
  ant-endless) timeout "$FLOOD_SECONDS" yes aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa | tr -d '\n' ;;
  *) printf 'tok-fake-123\n' ;;
esac
TOOL
chmod +x "$tmp/bin/claude" "$tmp/home/.local/bin/ant"

peak() { # flood, provider: prints peak kB, seconds, and what was printed
  printf '{"aiProvider": "%s", "messagesHost": "http://127.0.0.1:9"}\n' "$2" >"$tmp/config/settings.json"
  local start end kb
  start=$(date +%s%N)
  kb=$(printf 'Their is a mockup.' | env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY FLOOD="$1" \
    FLOOD_SECONDS="${FLOOD_SECONDS:-10}" \
    BRISEL_CONFIG_DIR="$tmp/config" HOME="$tmp/home" PATH="$tmp/bin:/usr/bin:/bin" \
    /usr/bin/time -f %M -o "$tmp/kb" "$exe" --ask aiFix >"$tmp/said" 2>/dev/null || true; cat "$tmp/kb")
  end=$(date +%s%N)
  printf '%s %s %s\n' "$kb" "$(( (end - start) / 1000000 ))" "$(head -c 80 "$tmp/said" | tr '\n' ' ')"
}

read -r idle _ _ < <(peak none claudeCode)
printf '%-14s %10s %8s  %s\n' flood "MB above" "ms" "printed"
for f in ${FLOODS:-stderr-endless stderr-300mb line-300mb line-50mb ant-endless}; do
  provider=claudeCode
  [ "$f" = ant-endless ] && provider=apiKey
  read -r kb ms said < <(peak "$f" "$provider")
  printf '%-14s %10.1f %8s  %s\n' "$f" "$(awk -v a="$kb" -v b="$idle" 'BEGIN{print (a-b)/1024}')" "$ms" "$said"
done
printf 'idle run: %.1f MB\n' "$(awk -v a="$idle" 'BEGIN{print a/1024}')"

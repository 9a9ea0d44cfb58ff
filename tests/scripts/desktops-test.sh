#!/usr/bin/env bash
# The desktop tests' side-by-side desktops: on-desktop.sh enters the desktop ctest gave a test
# (and leaves a test where it is without one); open_desktops opens desktops of their own, each
# with its window manager and session bus, names them in ctest's resource file and closes
# them when told. Run inside a desktop; without one only the first half runs.
set -uo pipefail
cd "$1"
. scripts/desktops.sh
export -f desktop_env
launcher=$PWD/tests/desktop/on-desktop.sh
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

written=$(mktemp -d)
opened=$(mktemp -d)
trap 'touch "$opened/stop"; wait; rm -rf "$written" "$opened"' EXIT
DISPLAY=:7 DBUS_SESSION_BUS_ADDRESS='unix:path=/tmp/a b,guid=1' XDG_RUNTIME_DIR="/tmp/it's" desktop_env >"$written/12.env"
# expect NAME WANT ENVS RESOURCE: what a test started through on-desktop.sh sees.
expect() {
  local got
  got=$(BRISEL_DESKTOP_ENVS=$3 CTEST_RESOURCE_GROUP_0_DESKTOPS=$4 DISPLAY=:1 DBUS_SESSION_BUS_ADDRESS=here \
    XDG_RUNTIME_DIR=/run/here "$launcher" bash -c 'printf "%s|%s|%s|%s" "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" "$XDG_RUNTIME_DIR" "$*"' \
    bash 'an argument' --flag)
  [ "$got" = "$2" ] || fail "$1: the test saw $got, not $2"
}
expect "no desktops opened" ":1|here|/run/here|an argument --flag" "" "id:12,slots:1"
expect "not given one by ctest" ":1|here|/run/here|an argument --flag" "$written" ""
expect "given desktop 12" ":7|unix:path=/tmp/a b,guid=1|/tmp/it's|an argument --flag" "$written" "id:12,slots:1"

if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "no desktop: the opened desktops are not tried"
  [ "$failed" -eq 0 ] && exit 77
  exit 1
fi
open_desktops "$opened" 3 || fail "the desktops did not open"
grep -q '"desktops": \[{"id": "0", "slots": 1}, {"id": "1", "slots": 1}, {"id": "2", "slots": 1}\]' "$opened/desktops.json" ||
  fail "the resource file names other desktops: $(cat "$opened/desktops.json")"
seen=""
for id in 0 1 2; do
  # Its window manager answers on its display and its session bus answers.
  seen+=$(BRISEL_DESKTOP_ENVS=$opened CTEST_RESOURCE_GROUP_0_DESKTOPS="id:$id,slots:1" "$launcher" bash -c '
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" &&
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null &&
      echo "$DISPLAY $DBUS_SESSION_BUS_ADDRESS"') || fail "desktop $id does not answer"
  seen+=$'\n'
done
[ "$(sort -u <<<"$seen" | grep -c .)" -eq 3 ] || fail "the desktops are not three of their own: $seen"
extra=$(. "$opened/2.env" && echo "$DISPLAY")
touch "$opened/stop"
wait
xprop -display "$extra" -root >/dev/null 2>&1 && fail "desktop 2 ($extra) is still open after the stop"
exit "$failed"

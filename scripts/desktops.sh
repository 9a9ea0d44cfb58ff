# Sourced by scripts/test.sh (and its test): what runs the desktop tests side by side on
# several private desktops (tests/desktop/side-by-side.cmake, tests/desktop/on-desktop.sh).

# The environment a desktop test needs to reach the desktop this shell runs in.
desktop_env() {
  printf 'export DISPLAY=%q DBUS_SESSION_BUS_ADDRESS=%q XDG_RUNTIME_DIR=%q\n' \
    "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" "$XDG_RUNTIME_DIR"
}

# Private desktops beside this one, so that the desktop tests, which each need a desktop to
# themselves, run side by side (tests/desktop/side-by-side.cmake): <dir>/<id>.env is each
# desktop's environment (0 is this one), <dir>/desktops.json ctest's resource file. What the
# desktops' own programs print goes to <dir>/<id>.log (the tests' output goes to ctest), so
# that nothing follows ctest's summary when they close. They close when <dir>/stop appears
# or this shell is gone.
open_desktops() {
  local dir=$1 count=$2 id
  desktop_env >"$dir/0.env"
  for ((id = 1; id < count; id++)); do
    bash scripts/with-desktop.sh bash -c 'desktop_env >"$1.part" && mv "$1.part" "$1"
      while [ ! -e "$2" ] && kill -0 "$3" 2>/dev/null; do sleep 0.5; done' bash "$dir/$id.env" "$dir/stop" "$$" \
      >"$dir/$id.log" 2>&1 &
  done
  local json="" waited
  for ((id = 0; id < count; id++)); do
    for ((waited = 0; waited < 300; waited++)); do
      [ -s "$dir/$id.env" ] && break
      sleep 0.1
    done
    [ -s "$dir/$id.env" ] || { echo "desktop $id did not start:" >&2; cat "$dir/$id.log" >&2; return 1; }
    json="$json${json:+, }{\"id\": \"$id\", \"slots\": 1}"
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [%s]}]}\n' "$json" >"$dir/desktops.json"
}

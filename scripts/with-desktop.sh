#!/usr/bin/env bash
# Runs a command inside a private desktop: Xvfb, openbox, a D-Bus session with the
# accessibility bus and a gnome-keyring daemon. Used when no display is set.
set -euo pipefail
runtime=$(mktemp -d /tmp/brisel-desktop.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
# -displayfd lets the server pick a free display itself, so concurrent runs never share one.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp +extension XTEST +extension XFIXES \
  +extension XInputExtension 3>"$runtime/display" >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$runtime/display" ] && break
  sleep 0.05
done
[ -s "$runtime/display" ] || { echo "with-desktop: Xvfb did not start" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$runtime/display")"
openbox --sm-disable >"$runtime/openbox.log" 2>&1 &
wm_pid=$!
# Tests that look at focus and frames need the window manager to be up.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

# dbus-run-session gives the command its own session bus; the accessibility bus and the
# keyring start inside it, on demand or here. Not exec'd: the trap must still stop Xvfb.
# The bus and the services it starts (a notification daemon, Evolution's) write to the
# session's log: they complain when the bus goes at the end, after the command's last line.
# The command itself writes to this script's standard error (fd 4).
dbus-run-session -- bash -c '
  export NO_AT_BRIDGE=0 GTK_MODULES=gail:atk-bridge QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 4>&- &
  # The session'"'"'s accessibility switch, on as on a desktop where the user turned it on.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true
  # A private login keyring with a password: only then is there a default collection, and
  # without one every write waits for a password prompt that nobody can answer.
  printf brisel-test | XDG_DATA_HOME="$XDG_RUNTIME_DIR/keyring-data" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 4>&- || true
  "$@" 2>&4 4>&-' bash "$@" 4>&2 2>"$runtime/session.log"

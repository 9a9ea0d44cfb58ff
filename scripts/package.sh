#!/usr/bin/env bash
# Builds Brisel as Debian builds its packages and writes
# build-package/brisel_<version>_<arch>.deb, checked with lintian (errors fail; warnings
# are printed) and its AppStream metainfo with appstreamcli.
# Two builds of one commit give the same bytes: every time stamp in the package is the last
# commit's (SOURCE_DATE_EPOCH, for CPack and the compiler), the resources hold none
# (app/CMakeLists.txt), and no path of the checkout is left in a binary (dpkg-buildflags'
# -ffile-prefix-map).
# With --check (as the test run does): builds the package a second time in a folder of its
# own and compares the two; then, as root, installs the package with apt, runs the
# installed program, removes the package again and checks that nothing of it is left. It
# installs only where that harms nobody: in CI (CI=true), or where no brisel package is
# installed and no /usr/bin/brisel runs; elsewhere it says why it skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --package
# A build folder of its own, with Debian's flags (dpkg-buildflags, every hardening on:
# fortified functions, a strong stack protector, relro and immediate binding), no tests,
# and stripped as Debian strips.
build=${BRISEL_PACKAGE_BUILD_DIR:-build-deb}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -l packaging/changelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The binaries are stripped: debug information would only be written to be thrown away.
export DEB_CXXFLAGS_MAINT_STRIP=-g
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -DNDEBUG"
ldflags=$(dpkg-buildflags --get LDFLAGS)
. scripts/launcher.sh

# make_package BUILD OUT: configures and builds in BUILD and writes the package into OUT; the
# build's and cpack's output only when they fail.
make_package() {
  local build=$1 out=$2
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DBRISEL_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_STRIP="$PWD/packaging/strip.sh" "${launcher[@]}" >/dev/null
  # The job count is read as each build starts: the test run gives more once its other
  # build is done.
  local jobs=${BRISEL_BUILD_JOBS:-$(nproc)}
  [ -n "${BRISEL_BUILD_JOBS_FILE:-}" ] && jobs=$(cat "$BRISEL_BUILD_JOBS_FILE")
  cmake --build "$build" --parallel "$jobs" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log" >&2; return 1; }
  rm -rf "$out"
  mkdir -p "$out"
  cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; return 1; }
  rm -rf "$out/_CPack_Packages"
}

echo "package: building in $build/"
out=$PWD/build-package
make_package "$build" "$out"
appstreamcli validate --no-net --explain packaging/app.brisel.Brisel.metainfo.xml | sed 's/^/appstream: /'
deb=$(ls "$out"/brisel_*.deb)
echo "package: $deb"
# As root lintian warns that it should not run as root; the checks are the same.
lintian --pedantic --fail-on error "$deb" 2>&1 | { grep -v 'running with root privileges' || true; } | sed 's/^/lintian: /' || {
  echo "package: lintian found errors" >&2
  exit 1
}

[ "${1:-}" = "--check" ] || exit 0

# The same sources built again from nothing, in another folder and at another time.
again=$build-again
rm -rf "$again"
make_package "$again" "$again/package"
if cmp -s "$deb" "$again/package/$(basename "$deb")"; then
  echo "package check: a second build gave the same bytes"
  rm -rf "$again"
else
  mkdir -p "$again/first" "$again/second"
  dpkg-deb -R "$deb" "$again/first"
  dpkg-deb -R "$again/package/$(basename "$deb")" "$again/second"
  echo "package check: a second build differs (kept in $again/):" >&2
  diff -rq "$again/first" "$again/second" >&2 || true
  exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "package check: skipped, it installs the package and needs root"
  exit 0
fi
if ! why=$(bash scripts/may-install.sh); then
  echo "package check: skipped, $why"
  exit 0
fi

fail() { echo "package check: $*" >&2; exit 1; }
scratch=$(mktemp -d)
installed=no
# Whatever fails, the package this check installed does not stay.
cleanup() {
  if [ "$installed" = yes ]; then
    apt-get remove -y -qq --purge brisel >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' >"$scratch/files"

export DEBIAN_FRONTEND=noninteractive
installed=yes
apt-get install -y -qq --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt could not install it"; }
[ -x /usr/bin/brisel ] || fail "/usr/bin/brisel is missing"
desktop-file-validate /usr/share/applications/brisel.desktop || fail "the menu entry does not validate"
appstreamcli validate --no-net /usr/share/metainfo/app.brisel.Brisel.metainfo.xml >/dev/null || fail "the metainfo does not validate"
[ -s /usr/share/icons/hicolor/scalable/apps/brisel.svg ] || fail "no scalable icon in the hicolor theme"
for size in 16 24 32 48 64 128 256 512; do
  [ -s "/usr/share/icons/hicolor/${size}x${size}/apps/brisel.png" ] || fail "no ${size}x${size} icon in the hicolor theme"
done

# The installed program, with settings and a home of its own.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/brisel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen /usr/bin/brisel --snapshot "$scratch/shots" >"$scratch/snapshot.log" 2>&1 ||
  { cat "$scratch/snapshot.log" >&2; fail "--snapshot failed"; }
shots=$(find "$scratch/shots" -name '*.png' | wc -l)
[ "$shots" -gt 0 ] || fail "--snapshot wrote no pictures"
printf '{"aiProvider": "claudeCode"}\n' >"$XDG_CONFIG_HOME/brisel/settings.json"
answer=$(printf 'their is' | PATH="$PWD/tests/app/tools:/usr/bin:/bin" FAKE_CLAUDE=stream /usr/bin/brisel --ask aiFix) ||
  fail "--ask failed: $answer"
case "$answer" in
  "" | FAILED*) fail "--ask gave no answer: $answer" ;;
esac
# The tray application, started from its menu entry on a desktop of its own, owns its bus
# name; the process that owns it, the one this check started, is stopped by its id.
started=$(bash scripts/with-desktop.sh bash -c '
  gio launch /usr/share/applications/brisel.desktop >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:app.brisel.Brisel 2>/dev/null | awk "{print \$2}")
    if [ -n "$owner" ]; then
      echo yes
      kill "$owner" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done' 2>/dev/null)
[ "$started" = yes ] || fail "the menu entry did not start the tray application"
echo "package check: installed; the menu entry starts it, --snapshot wrote $shots pictures, --ask answered \"$answer\""

apt-get remove -y -qq --purge brisel >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt could not remove it"; }
installed=no
left=""
while read -r f; do
  [ -e "$f" ] && left="$left $f"
done <"$scratch/files"
[ -z "$left" ] || fail "left behind after removal:$left"
left=$(dpkg-query -W -f='${db:Status-Abbrev}' brisel 2>/dev/null || true)
[ -z "${left// /}" ] || [ "${left:0:2}" = "un" ] || fail "dpkg still lists the package after its removal ($left)"
echo "package check: removed, nothing left in /usr"

#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running Brisel need; --test adds what
# testing needs (the package check included), --package what building the package needs,
# --bench what bench/footprint.sh needs.
# Does nothing when they are all present already.
set -euo pipefail

build_pkgs=(
  build-essential cmake ninja-build pkg-config git
  libicu-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qcoro-qt6-dev qtkeychain-qt6-dev
  libdbus-1-dev libatspi2.0-dev libx11-dev libxi-dev libxtst-dev libxfixes-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-xcb-dev libxcb-res0-dev
  libcld2-dev libenchant-2-dev hunspell-en-us libcanberra-dev libsodium-dev libpng-dev libdeflate-dev
  bootstrap-icons fonts-inter fonts-dejavu-core
  tesseract-ocr tesseract-ocr-eng
  libglib2.0-bin
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox at-spi2-core dbus dbus-x11 gnome-keyring
  x11-utils xdotool curl time clang-format
  xterm zenity trayer xcompmgr xclip tk
  lxterminal mousepad featherpad rxvt-unicode xfce4-settings
  firefox-esr chromium
  evolution-data-server
)

# Building and checking the Debian package and its metainfo (the test run does it too).
package_pkgs=(dpkg-dev lintian desktop-file-utils libglib2.0-bin appstream)
# bench/footprint.sh: the programs it compares with, its tray host and its helpers' headers.
bench_pkgs=(copyq trayer libxcb1-dev python3 libsecret-tools)

want=("${build_pkgs[@]}")
case "${1:-}" in
  --test) want+=("${test_pkgs[@]}" "${package_pkgs[@]}") ;;
  --package) want+=("${package_pkgs[@]}") ;;
  --bench) want+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

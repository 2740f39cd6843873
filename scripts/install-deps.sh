#!/usr/bin/env bash
# Installs the Debian 12 packages curve needs to build and run; with --test,
# also what the tests, benchmarks and package checks need.
# Idempotent: installs only what is missing. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libmosquitto-dev
  fonts-wqy-microhei qt6-wayland
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    googletest libgtest-dev libbenchmark-dev
    xvfb openbox xdotool wmctrl x11-utils xclip imagemagick gdb
    weston sway wtype
    lintian man-db
    libqcustomplot-dev qt6-charts-dev libqt6opengl6-dev
    desktop-file-utils appstream dpkg-dev clang-14 libclang-rt-14-dev llvm-14 at-spi2-core python3-pyatspi dbus dbus-x11
    debhelper mandoc diffoscope-minimal
    mosquitto mosquitto-clients
    libxdamage-dev libxtst-dev
    socat ccache procps
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq || { echo "install-deps: apt-get update failed" >&2; exit 1; }
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
  || { echo "install-deps: apt-get install failed for: ${missing[*]}" >&2; exit 1; }

#!/usr/bin/env bash
# The package as a user gets it: the desktop file and metainfo pass their
# validators, the .deb carries the files and dependencies a desktop needs, and
# the program unpacked from it opens its window and exits cleanly.
# Usage: package_test.sh <source dir> <build dir> <scratch dir>
set -uo pipefail
src=$1
build=$2
scratch=$3
. "$(dirname "$0")/../lib/check.sh"

for tool in desktop-file-validate appstreamcli lintian man cpack dpkg-deb dpkg-shlibdeps Xvfb openbox xdotool xprop identify; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done

id=io.github.curve
check "desktop file validates" desktop-file-validate "$src/resources/$id.desktop"
check "metainfo validates strictly" appstreamcli validate --no-net --strict "$src/resources/$id.metainfo.xml"

# ---- build the .deb from the build tree and unpack it -------------------------
rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL cpack builds the .deb"
  exit 1
fi
debs=("$scratch"/curve_*.deb)
check "exactly one .deb: ${debs[*]##*/}" test ${#debs[@]} = 1 -a -f "${debs[0]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
check "package is named curve" test "$(field Package)" = curve
check "version is 0.1.0 (got $(field Version))" test "$(field Version)" = 0.1.0
check "maintainer is set" test -n "$(field Maintainer)"
check "description has a summary and a body" test "$(field Description | wc -l)" -gt 1
# Without the plugin a Wayland-only session cannot open the window.
check "Recommends qt6-wayland: $(field Recommends)" grep -qw qt6-wayland <<<"$(field Recommends)"

# What a Debian archive checks, informational tags included: no error, no
# warning, nothing about hardening.
lintian -I --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"
lintian_rc=$?
sed 's/^/  lintian: /' "$scratch/lintian.txt"
check "lintian ran (exit $lintian_rc; 2 is its own failure)" test "$lintian_rc" -lt 2
check "lintian finds no error or warning" bash -c "! grep -q '^[EW]: ' '$scratch/lintian.txt'"
check "lintian finds no hardening gap" bash -c "! grep -q 'hardening' '$scratch/lintian.txt'"
# Computed by dpkg-shlibdeps, not written by hand: the Qt and C++ runtimes must be there.
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  check "Depends names $lib" grep -qxF "$lib" <<<"$depends_names"
done

root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL dpkg -x"; exit 1; }
for f in \
  usr/share/applications/$id.desktop \
  usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/icons/hicolor/48x48/apps/$id.png \
  usr/share/doc/curve/copyright \
  usr/share/doc/curve/changelog.gz \
  usr/share/man/man1/curve.1.gz; do
  check "installs /$f" test -s "$root/$f"
done
check "installs /usr/bin/curve, executable" test -x "$root/usr/bin/curve"
check "the binary is stripped" bash -c "! readelf -S '$root/usr/bin/curve' | grep -q '\.debug_info'"
check "the 48x48 icon is 48x48 (got $(identify -format '%wx%h' "$root/usr/share/icons/hicolor/48x48/apps/$id.png" 2>&1))" \
  test "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/48x48/apps/$id.png" 2>/dev/null)" = 48x48
check "the man page renders without warnings" \
  bash -c "[[ -z \$(MANWIDTH=80 man --warnings -l '$root/usr/share/man/man1/curve.1.gz' 2>&1 >/dev/null) ]]"
check "the man page gives the exit status" bash -c "MANWIDTH=80 man -l '$root/usr/share/man/man1/curve.1.gz' 2>/dev/null | grep -q 'EXIT STATUS'"
check "the scalable icon is SVG" grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
# The installed tree as a software centre sees it: metainfo, the desktop file it launches, the icon.
check "installed tree validates strictly" appstreamcli validate-tree --no-net --strict "$root"

# ---- start the unpacked program on our own X server ---------------------------
. "$(dirname "$0")/../lib/xsession.sh"
pid=
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  xsession_stop
  wait 2>/dev/null
}
trap cleanup EXIT
xsession_start

"$root/usr/bin/curve" >"$scratch/stdout.txt" 2>"$scratch/stderr.txt" &
pid=$!
win=
for _ in $(seq 300); do # generous: a loaded CI machine starts Qt slowly
  win=$(xdotool search --onlyvisible --pid "$pid" --name '^曲线$' 2>/dev/null | head -1)
  [[ -n $win ]] && break
  sleep 0.1
done
check "the unpacked binary opens a window titled 曲线" test -n "$win"
if [[ -n $win ]]; then
  # Launchers match the running window to the desktop file by these.
  check "WM_CLASS is curve, as StartupWMClass says: $(xprop -id "$win" WM_CLASS)" \
    grep -q '"curve"' <<<"$(xprop -id "$win" WM_CLASS)"
  check "the window carries the 48x48 icon" grep -qF 'Icon (48 x 48)' <<<"$(xprop -id "$win" _NET_WM_ICON)"
fi
# Alt+F4 goes to the window manager, which asks the window to close.
code=timeout
if [[ -n $win ]]; then
  xsession_alt_f4 "$win"
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; pid=; break; }
    sleep 0.1
  done
fi
check "closing the window exits with 0 (got $code)" test "$code" = 0
[[ $code != 0 ]] && sed 's/^/  stderr: /' "$scratch/stderr.txt"

finish

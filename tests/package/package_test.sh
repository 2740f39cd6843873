#!/usr/bin/env bash
# The package as a distribution and a user get it: the source package builds
# with dpkg-buildpackage into curve and its debug symbols, twice in two folders
# with byte-identical results; lintian finds nothing above informational; the
# package carries the files, dependencies and clean binary a desktop needs;
# installed, it starts from its desktop entry, and purged, it leaves nothing.
# Usage: package_test.sh <source dir> <scratch dir>
# As root the package is installed into this system and purged again; as any
# other user the program unpacked from it is started instead.
set -uo pipefail
src=$1
scratch=$2
. "$(dirname "$0")/../lib/check.sh"

for tool in desktop-file-validate appstreamcli lintian man mandoc dpkg-buildpackage dpkg-parsechangelog dh \
            dpkg-deb readelf cmp xz Xvfb openbox xdotool xprop identify; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done

id=io.github.curve
check "desktop file validates" desktop-file-validate "$src/resources/$id.desktop"
check "metainfo validates strictly" appstreamcli validate --no-net --strict "$src/resources/$id.metainfo.xml"
check "man page is clean under mandoc -Tlint" mandoc -Tlint "$src/docs/curve.1"

# One version, written in three places.
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
upstream=${version%-*}
cmake_version=$(sed -n 's/^project(curve VERSION \([^ )]*\).*/\1/p' "$src/CMakeLists.txt")
release=$(grep -o '<release version="[^"]*"' "$src/resources/$id.metainfo.xml" | head -1 | cut -d'"' -f2)
check "Debian version $version has a revision" test "$upstream" != "$version"
check "CMake's version $cmake_version is the changelog's $upstream" test "$cmake_version" = "$upstream"
check "metainfo's latest release $release is the changelog's $upstream" test "$release" = "$upstream"

# ---- build twice, in two folders of different depth, one after the other ------
rm -rf "$scratch"
mkdir -p "$scratch"
first=$scratch/first
second=$scratch/second/build
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=2}
# The second build is there to compare its packages with the first's: the
# tests the first one built and ran are left out of it (nocheck), which
# changes nothing that is packaged.
for out in "$first" "$second"; do
  log=$scratch/build-${out##*/}.log
  mkdir -p "$out"
  nocheck=()
  [[ $out == "$second" ]] && nocheck=(env DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck")
  if ! "${nocheck[@]}" "$src/packaging/build-deb.sh" "$out" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAIL dpkg-buildpackage builds in $out (log: $log)"
    failures=$((failures + 1))
    finish
  fi
done
echo "ok   dpkg-buildpackage built twice (the second without its tests)"

deb=$first/curve_${version}_$(dpkg --print-architecture).deb
dbgsym=$first/curve-dbgsym_${version}_$(dpkg --print-architecture).deb
changes=$first/curve_${version}_$(dpkg --print-architecture).changes
for f in "$first/curve_$version.dsc" "$first/curve_$upstream.orig.tar.xz" "$first/curve_$version.debian.tar.xz" \
         "$first/curve_${version}_$(dpkg --print-architecture).buildinfo" "$changes" "$deb" "$dbgsym"; do
  check "built ${f##*/}" test -s "$f"
done

# Same commit, other folder, later time: every .deb the same to the byte.
for f in "$first"/*.deb; do
  name=${f##*/}
  if cmp -s "$f" "$second/$name"; then
    echo "ok   $name is byte-identical in both builds"
  else
    echo "FAIL $name is byte-identical in both builds"
    failures=$((failures + 1))
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$scratch/diffoscope-$name.txt" "$f" "$second/$name" >/dev/null 2>&1
      head -n 80 "$scratch/diffoscope-$name.txt" | sed 's/^/  diffoscope: /'
    fi
  fi
done

# The upload lintian reads: the source and both binaries.
for f in "curve_$version.dsc" "${deb##*/}" "${dbgsym##*/}"; do
  check "the .changes lists $f" grep -qE " $f\$" "$changes"
done
# What a Debian archive checks on the upload, pedantic and informational tags
# included: nothing may be an error or a warning.
lintian -I --pedantic --show-overrides --tag-display-limit 0 "$changes" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"
lintian_rc=$?
sed 's/^/  lintian: /' "$scratch/lintian.txt"
check "lintian ran on the .changes (exit $lintian_rc; 2 is its own failure)" test "$lintian_rc" -lt 2
check "lintian finds no error or warning" bash -c "! grep -q '^[EW]: ' '$scratch/lintian.txt'"
check "lintian finds no hardening gap" bash -c "! grep -q 'hardening' '$scratch/lintian.txt'"

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
check "package is named curve" test "$(field Package)" = curve
check "version is $version (got $(field Version))" test "$(field Version)" = "$version"
check "description has a summary and a body" test "$(field Description | wc -l)" -gt 1
# Without the plugin a Wayland-only session cannot open the window.
check "Recommends qt6-wayland: $(field Recommends)" grep -qw qt6-wayland <<<"$(field Recommends)"
# Computed by dpkg-shlibdeps, not written by hand: the Qt, MQTT and C++ runtimes must be there.
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libmosquitto1 libstdc++6 libc6; do
  check "Depends names $lib" grep -qxF "$lib" <<<"$depends_names"
done

root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL dpkg -x"; failures=$((failures + 1)); finish; }
for f in \
  usr/bin/curve \
  usr/share/applications/$id.desktop \
  usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/icons/hicolor/48x48/apps/$id.png \
  usr/share/man/man1/curve.1.gz; do
  check "installs /$f" test -s "$root/$f"
done
# The licence and the one changelog come from debian/, nothing else beside them.
check "the doc folder holds exactly changelog.Debian.gz and copyright: $(ls "$root/usr/share/doc/curve" | tr '\n' ' ')" \
  test "$(ls "$root/usr/share/doc/curve" | tr '\n' ' ')" = "changelog.Debian.gz copyright "
check "the copyright file is machine-readable" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/curve/copyright"
check "the installed changelog is debian/changelog" \
  bash -c "cmp -s <(gzip -dc '$root/usr/share/doc/curve/changelog.Debian.gz') '$src/debian/changelog'"

bin=$root/usr/bin/curve
check "the binary is executable" test -x "$bin"
check "the binary has no RPATH or RUNPATH: $(readelf -d "$bin" | grep -E 'R(UN)?PATH')" \
  bash -c "! readelf -d '$bin' | grep -qE 'R(UN)?PATH'"
check "the binary has no .comment section" bash -c "! readelf -S '$bin' | grep -qF ' .comment'"
check "the binary has no debug information" bash -c "! readelf -S '$bin' | grep -qF ' .debug_info'"
# A crash report names the build id; the debug package must hold the symbols under it.
build_id=$(readelf -n "$bin" | awk '/Build ID:/ {print $3}')
dbgroot=$scratch/dbgsym
dpkg -x "$dbgsym" "$dbgroot" || { echo "FAIL dpkg -x the debug package"; failures=$((failures + 1)); finish; }
debugfile=$dbgroot/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
check "the debug package holds the symbols for build id $build_id" test -s "$debugfile"
check "those symbols carry debug information" bash -c "readelf -S '$debugfile' 2>/dev/null | grep -qF ' .debug_info'"

icon=$root/usr/share/icons/hicolor/48x48/apps/$id.png
check "the 48x48 icon is 48x48 (got $(identify -format '%wx%h' "$icon" 2>&1))" \
  test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = 48x48
check "the 48x48 icon has 8 bits per channel (got $(identify -format '%z' "$icon" 2>&1))" \
  test "$(identify -format '%z' "$icon" 2>/dev/null)" = 8
check "the scalable icon is SVG" grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
man=$root/usr/share/man/man1/curve.1.gz
check "the installed man page is clean under mandoc -Tlint" mandoc -Tlint "$man"
check "the man page renders without warnings" \
  bash -c "[[ -z \$(MANWIDTH=80 man --warnings -l '$man' 2>&1 >/dev/null) ]]"
check "the man page gives the exit status" bash -c "MANWIDTH=80 man -l '$man' 2>/dev/null | grep -q 'EXIT STATUS'"
# The installed tree as a software centre sees it: metainfo, the desktop file it launches, the icon.
check "installed tree validates strictly" appstreamcli validate-tree --no-net --strict "$root"
check "the desktop entry keeps 曲线 and names it Curve in English" \
  bash -c "grep -qx 'Name=曲线' '$root/usr/share/applications/$id.desktop' && grep -qx 'Name\[en\]=Curve' '$root/usr/share/applications/$id.desktop'"

# ---- install, start from the desktop entry, purge ---------------------------------
installed=
# Another run of this test on the same machine installs the same package.
exec 9>"${TMPDIR:-/tmp}/curve-package-test.lock"
apt_get() { apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }
if [[ $(id -u) = 0 ]]; then
  flock -w 1800 9 || echo "note: waited in vain for another package test; going on"
  if apt_get install --reinstall --no-install-recommends "$deb" >"$scratch/install.log" 2>&1; then
    installed=yes
  else
    sed 's/^/  apt-get: /' "$scratch/install.log"
  fi
  check "the package installs with dpkg (status: $(dpkg-query -W -f='${Status} ${Version}' curve 2>&1))" \
    test "$(dpkg-query -W -f='${Status} ${Version}' curve 2>/dev/null)" = "install ok installed $version"
  desktop=/usr/share/applications/$id.desktop
  # The launcher runs Exec= with its field codes dropped, found on PATH.
  exec_line=$(sed -n 's/^Exec=//p' "$desktop" 2>/dev/null | sed 's/ *%[fFuUik]//g')
  check "Exec=$exec_line from the installed desktop entry is /usr/bin/curve" \
    test "$(command -v "${exec_line%% *}")" = /usr/bin/curve
  launch=(sh -c "exec $exec_line")
else
  echo "note: not root; starting the unpacked binary instead of installing"
  launch=("$bin")
fi

# ---- start it on our own X server ----------------------------------------------
. "$(dirname "$0")/../lib/xsession.sh"
pid=
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  xsession_stop
  [[ -n $installed ]] && apt_get purge curve >/dev/null 2>&1
  wait 2>/dev/null
}
trap cleanup EXIT
xsession_start

"${launch[@]}" >"$scratch/stdout.txt" 2>"$scratch/stderr.txt" &
pid=$!
win=
for _ in $(seq 300); do # generous: a loaded CI machine starts Qt slowly
  win=$(xdotool search --onlyvisible --pid "$pid" --name '^曲线$' 2>/dev/null | head -1)
  [[ -n $win ]] && break
  sleep 0.1
done
check "the packaged program opens a window titled 曲线" test -n "$win"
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

if [[ -n $installed ]]; then
  apt_get purge curve >"$scratch/purge.log" 2>&1 || sed 's/^/  apt-get: /' "$scratch/purge.log"
  installed=
  check "purged, dpkg knows no curve (status: $(dpkg-query -W -f='${Status}' curve 2>&1))" \
    bash -c "! dpkg-query -W -f='\${Status}' curve 2>/dev/null | grep -q 'installed\|config-files'"
  left=()
  while read -r f; do
    f=${f#.}
    [[ -n $f && ! -d $f && ( -e $f || -L $f ) ]] && left+=("$f")
  done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
  check "purging leaves none of the package's files: ${left[*]}" test ${#left[@]} = 0
fi

finish

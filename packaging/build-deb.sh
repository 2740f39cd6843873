#!/usr/bin/env bash
# Builds the Debian source package and the binary packages (curve and its
# debug symbols) from this source tree, into a folder of their own:
#   packaging/build-deb.sh [out dir]        (default: build/deb)
# The tree's files (in git: the tracked ones and new ones it does not ignore;
# otherwise all but build folders) are copied to <out dir>/curve-<version>, the
# upstream tarball is made from that copy without debian/, and
# `dpkg-buildpackage -us -uc` builds there. DEB_BUILD_OPTIONS defaults to
# parallel=<cores>; more arguments for dpkg-buildpackage follow the out dir.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build/deb}
shift || true

fail() { echo "build-deb: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dpkg-parsechangelog dh xz; do
  command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh --test installs it)"
done

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
upstream=${version%-*}
# The changelog's date stands for every file time, so the tarball is the same
# from any checkout.
stamp=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)

mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/curve-$upstream
orig=$out/curve_$upstream.orig.tar.xz
rm -rf "$tree" "$orig"
mkdir -p "$tree"

list=$out/files.list
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files deleted but not yet committed are left out.
  git -C "$src" ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [[ -e $src/$f || -L $src/$f ]] && printf '%s\0' "$f"; done >"$list"
else
  (cd "$src" && find . \( -path './build*' -o -path './obj-*' -o -path './.cache' -o -path './debian/.debhelper' \) -prune \
     -o \( -type f -o -type l \) -print0) >"$list"
fi
# Fresh file times, as in a new checkout: whatever the build takes from them
# must not reach the packages.
tar -C "$src" --null -T "$list" -cf - | tar -C "$tree" -xmf -
rm -f "$list"

tar -C "$out" --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner \
    --exclude="curve-$upstream/debian" -cf - "curve-$upstream" | xz -T1 -6 >"$orig"

cd "$tree"
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
dpkg-buildpackage -us -uc "$@"
echo "build-deb: built in $out:"
(cd "$out" && ls -- curve[-_]*.dsc curve[-_]*.tar.* curve[-_]*.deb curve[-_]*.buildinfo curve[-_]*.changes) | sed 's/^/  /'

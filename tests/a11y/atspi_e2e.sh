#!/usr/bin/env bash
# Runs atspi_test.py against the real program the way a screen reader meets
# it: its own X server and window manager, a private D-Bus session with the
# accessibility bus, and Qt's accessibility bridge switched on.
# Usage: atspi_e2e.sh <curve binary> [script [its arguments]]
#   The script (default atspi_test.py here) gets the binary as its first argument.
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
script=${2:-$here/atspi_test.py}
shift $(( $# < 2 ? $# : 2 ))
python=/usr/bin/python3 # Debian's, where python3-pyatspi lives

for tool in Xvfb openbox xprop dbus-run-session "$python"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi (scripts/install-deps.sh --test installs it)"; exit 77; }
[[ -x /usr/libexec/at-spi-bus-launcher ]] || { echo "missing at-spi2-core (scripts/install-deps.sh --test installs it)"; exit 77; }

. "$here/../lib/xsession.sh"
runtime_dir=
cleanup() {
  xsession_stop
  wait 2>/dev/null
  [[ -n $runtime_dir ]] && rm -rf "$runtime_dir"
}
trap cleanup EXIT
xsession_start

# A fresh session bus: the accessibility bus and its registry are started on
# demand from it and end with it, so nothing outlives the test.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then # CI has none; Qt and the bus launcher want one
  runtime_dir=$(mktemp -d)
  export XDG_RUNTIME_DIR=$runtime_dir
fi
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# The daemon's complaint about raising its file limit is noise here.
timeout "${ATSPI_TIMEOUT:-100}" dbus-run-session -- "$python" "$script" "$bin" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)

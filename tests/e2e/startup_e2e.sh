#!/usr/bin/env bash
# The real binary's start-up decisions, with no display server running: Qt's
# own -platform and -display options are honoured, a failed start names the
# display actually tried, and a missing Wayland plugin names the package.
# Usage: startup_e2e.sh <curve binary> <scratch dir>
set -uo pipefail
bin=$(realpath "$1")
scratch=$(realpath -m "${2:-.}")
. "$(dirname "$0")/../lib/check.sh"
pid=
cleanup() { [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
rm -rf "$scratch"
mkdir -p "$scratch"

run() { # env assignments then -- then arguments; sets $msg and $code
  local vars=()
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  msg=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QT_PLUGIN_PATH "${vars[@]}" \
    timeout 20 "$run_bin" "$@" 2>&1 >/dev/null)
  code=$?
}
one_line() { [[ $(wc -l <<<"$msg") == 1 ]]; }

# X displays nobody serves: no socket and no lock file.
free_display() {
  local n=$(( 600 + RANDOM % 300 ))
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  echo ":$n"
}
a=$(free_display)
b=":$(( ${a#:} + 1 ))"
[[ -e /tmp/.X11-unix/X${b#:} ]] && b=$(free_display)
run_bin=$bin

run DISPLAY="$a" -- -display "$b"
check "-display $b over DISPLAY=$a: exit 1 (got $code)" test "$code" = 1
check "it names the display tried, $b from -display: $msg" \
  bash -c 'grep -qF "cannot open a window on display $1 (X11, from -display): " <<<"$2"' _ "$b" "$msg"
check "in one line" one_line

run -- -display "$b"
check "-display alone counts as a display: $msg" \
  bash -c 'grep -qF "on display $1 (X11, from -display)" <<<"$2"' _ "$b" "$msg"

run -- --platform xcb
check "-platform xcb without an X display: exit 1 (got $code)" test "$code" = 1
check "it says what is missing: $msg" grep -qF 'no display (-platform is xcb but DISPLAY is not set)' <<<"$msg"

# The program's own argument is looked at first: a source it cannot read
# stops it before the display is, and an unknown option is a usage error.
run -- "$scratch/no-such-values.txt"
check "an unreadable source: exit 2 before the display is looked at (got $code), $msg" \
  bash -c '[[ $1 == 2 ]] && grep -qxF "curve: cannot read $3: No such file or directory" <<<"$2"' _ "$code" "$msg" "$scratch/no-such-values.txt"
run -- --arguments
check "an unknown option: exit 2 with the usage (got $code), ${msg%%$'\n'*}" \
  bash -c '[[ $1 == 2 ]] && grep -qF "unknown option --arguments" <<<"$2" && grep -q "^Usage: curve" <<<"$2"' _ "$code" "$msg"

# -platform offscreen needs no display: the program starts and keeps running.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" -platform offscreen >/dev/null 2>"$scratch/offscreen.txt" &
pid=$!
# Up once its event loop waits for the next tick; one that gave up would have ended.
idle_in_loop() { grep -q poll "/proc/$pid/wchan" 2>/dev/null; }
wait_until 30 idle_in_loop
check "-platform offscreen runs without any display (waiting in: $(cat "/proc/$pid/wchan" 2>/dev/null || echo ended))" \
  kill -0 "$pid"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=

# A Qt without its Wayland plugin: the same binary next to a qt.conf whose
# plugin directory holds every platform plugin but Wayland's.
plugins=$(compgen -G '/usr/lib/*/qt6/plugins' | head -1)
mkdir -p "$scratch/nowayland/plugins/platforms"
for p in "$plugins"/platforms/*.so; do
  [[ ${p##*/} == libqwayland* ]] || ln -s "$p" "$scratch/nowayland/plugins/platforms/"
done
printf '[Paths]\nPlugins=plugins\n' >"$scratch/nowayland/qt.conf"
cp "$bin" "$scratch/nowayland/curve"
run_bin=$scratch/nowayland/curve

run WAYLAND_DISPLAY=wayland-curve-test-$$ --
check "Wayland only, plugin missing: exit 1 (got $code)" test "$code" = 1
check "it names WAYLAND_DISPLAY and the package: $msg" \
  bash -c 'grep -qF "cannot open a window on display $1 (Wayland, from WAYLAND_DISPLAY): " <<<"$2" && grep -qF "install the package qt6-wayland" <<<"$2"' \
  _ "wayland-curve-test-$$" "$msg"
check "in one line" one_line

finish

#!/usr/bin/env bash
# The real program on Wayland with no X display at all. In a headless weston
# it announces its app_id and draws the curve (seen in weston's screenshot);
# in a headless sway, a box follows its window to another workspace and takes
# the keys there, and asked to close the way a desktop's close button does,
# the program closes with exit code 0.
# Usage: wayland_e2e.sh <curve binary> <output dir>
set -uo pipefail
bin=$(realpath "$1")
out=$(realpath -m "${2:-.}")
mkdir -p "$out"
. "$(dirname "$0")/../lib/check.sh"

for tool in weston weston-screenshooter sway swaymsg convert setpriv wtype python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null \
  || { echo "missing Qt's Wayland plugin (scripts/install-deps.sh --test installs qt6-wayland)"; exit 77; }

id=io.github.curve
pid='' weston='' sway='' holder='' dirs=()
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  [[ -n $holder ]] && kill "$holder" 2>/dev/null
  [[ -n $weston ]] && kill "$weston" 2>/dev/null
  [[ -n $sway ]] && kill "$sway" 2>/dev/null
  wait 2>/dev/null
  rm -rf "${dirs[@]}"
}
trap cleanup EXIT

private_dir() { # a fresh 0700 directory, removed at the end
  local d
  d=$(mktemp -d "${TMPDIR:-/tmp}/curve-wayland.XXXXXX")
  dirs+=("$d")
  echo "$d"
}

wait_for() { # tenths of a second, command...: polls until the command succeeds
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

start() { # starts curve without any X display; extra variables as arguments
  env -u DISPLAY -u QT_QPA_PLATFORM "$@" "$bin" >"$out/stdout.txt" 2>"$out/stderr.txt" &
  pid=$!
}

show_hang() { # where a process that should have ended waits: its threads and their stacks
  local t
  echo "  still running: pid $1, threads:"
  for t in /proc/"$1"/task/*; do
    echo "    ${t##*/} $(cat "$t/comm" 2>/dev/null) in $(cat "$t/wchan" 2>/dev/null)"
  done
  if command -v gdb >/dev/null; then
    gdb -p "$1" -batch -nx -ex 'thread apply all bt' 2>&1 | grep -E '^(Thread|#)' | sed 's/^/    /'
  else
    echo "    (no gdb for a backtrace)"
  fi
}

stop() { # ends curve however it is; sets $code (timeout when it does not end by itself)
  code=timeout
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; pid=; return; }
    sleep 0.1
  done
  show_hang "$pid"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
}

# ---- weston: app_id and drawing ----------------------------------------------
# Its protocol log shows what the program asked for; --debug lets a client
# take screenshots. Weston runs as root as well as as a user.
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(private_dir)
socket=wayland-curve-test-$$
weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 \
  --socket="$socket" --debug --logger-scopes=log,proto --log="$out/weston.log" >/dev/null 2>&1 &
weston=$!
check "weston comes up" wait_for 100 test -S "$XDG_RUNTIME_DIR/$socket"

start WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
check "the window announces app_id $id" \
  wait_for 300 grep -qF "set_app_id(\"$id\")" "$out/weston.log"
check "the window is titled 曲线" grep -qF 'set_title("曲线")' "$out/weston.log"
# Where weston places the window varies; the red curve is the only red on
# screen. Screenshots until the curve shows (the first paint may take a while).
shot='' red=''
red_curve_shown() {
  rm -f "$out"/wayland-screenshot-*.png
  (cd "$out" && WAYLAND_DISPLAY=$socket weston-screenshooter >/dev/null 2>&1)
  shot=$(compgen -G "$out/wayland-screenshot-*.png" | head -1)
  [[ -n $shot ]] || return 1
  red=$(convert "$shot" -fx 'r>0.8&&g<0.3&&b<0.3' -format '%[fx:mean*w*h]' info: 2>/dev/null)
  awk -v n="${red:-0}" 'BEGIN { exit !(n > 300) }'
}
wait_until 60 red_curve_shown
check "weston takes a screenshot" test -n "$shot"
check "the screenshot shows a red curve (${red:-no} red pixels)" awk -v n="${red:-0}" 'BEGIN { exit !(n > 300) }'
check "still running on Wayland" kill -0 "$pid"
kill "$pid" 2>/dev/null; stop
kill "$weston"; wait "$weston" 2>/dev/null; weston=

# ---- sway: closed by the compositor ------------------------------------------
# sway refuses to run as root, so then it runs as nobody; the program stays
# ours and reaches sway's socket by its full path.
run_as=()
[[ $(id -u) -eq 0 ]] && run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
sway_dir=$(private_dir)
[[ $(id -u) -eq 0 ]] && chown nobody:nogroup "$sway_dir"
printf 'xwayland disable\n' >"$sway_dir/config"
XDG_RUNTIME_DIR=$sway_dir WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${run_as[@]}" sway -c "$sway_dir/config" >"$out/sway.log" 2>&1 &
sway=$!
has_ipc() { compgen -G "$sway_dir/sway-ipc.*.sock" >/dev/null; }
check "sway comes up" wait_for 100 has_ipc
ipc=$(compgen -G "$sway_dir/sway-ipc.*.sock" | head -1)
display=$(compgen -G "$sway_dir/wayland-*" | grep -v '\.lock$' | head -1)

# A virtual keyboard kept for the whole session: a seat that gains and loses
# its keyboard with each key sent would race the program's taking it up.
WAYLAND_DISPLAY=$display wtype -s 3600000 &
holder=$!

# No QT_QPA_PLATFORM: a Wayland display alone is enough for the program.
start WAYLAND_DISPLAY="$display"
has_app_id() { swaymsg -s "$ipc" -t get_tree 2>/dev/null | grep -qF "\"app_id\": \"$id\""; }
check "sway sees app_id $id" wait_for 300 has_app_id

# A box follows its window. Keys come from a virtual keyboard (wtype).
windows() { # one line per window: workspace, title, and "focused" for the one with the keys
  swaymsg -s "$ipc" -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(n, ws=None):
    if n.get("type") == "workspace":
        ws = n.get("name")
    if n.get("type") in ("con", "floating_con") and n.get("name"):
        print(ws, n["name"], "focused" if n.get("focused") else "")
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c, ws)
walk(json.load(sys.stdin))'
}
seen() { windows | grep -qx "$1"; }
unseen() { ! windows | grep -q "$1"; }
keys() { WAYLAND_DISPLAY=$display wtype "$@"; }
title=$(basename "$bin") # the boxes' caption
check "the window has the keys" wait_until 30 seen "1 曲线 focused"
# Keys only once the program has taken in the focus: its event loop has
# waited for a while with nothing to do.
idle() { grep -q poll "/proc/$pid/wchan" 2>/dev/null; }
quiet() { local _; for _ in 1 2 3 4 5; do idle || return 1; sleep 0.1; done; }
check "the program has settled in its event loop" wait_until 30 quiet
keys -k Tab -k Return # from 关闭 to BtnInput, which opens a notice for the empty entry box
check "Tab, Return open a notice, which has the keys" wait_until 30 seen "1 $title focused"
# One message, so the program sees one change of focus: as separate
# messages, the focus could come back to the window in the moment between
# its box being shown again and Qt taking that up, and Qt, merging the two
# changes, reports none, which leaves the box without the keys.
swaymsg -s "$ipc" '[title="^曲线$"] move to workspace 2; workspace 2; [title="^曲线$"] focus' >/dev/null
check "the window brought up on another workspace brings its notice, with the keys" \
  wait_until 30 seen "2 $title focused"
wait_until 30 quiet
keys -k Return
check "Return closes the notice; the window has the keys again" wait_until 30 seen "2 曲线 focused"
check "and no box is left" unseen " $title "
[[ $failures -gt 0 ]] && windows | sed 's/^/  window: /'
swaymsg -s "$ipc" "[app_id=\"$id\"] kill" >/dev/null
stop
check "closed by the compositor, it exits with 0 (got $code)" test "$code" = 0
[[ $code != 0 ]] && sed 's/^/  stderr: /' "$out/stderr.txt"

finish

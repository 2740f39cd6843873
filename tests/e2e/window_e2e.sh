#!/usr/bin/env bash
# The real program in a real X server with a window manager: where the window
# opens, what it shows, and that every way of closing it exits with 0.
# Usage: window_e2e.sh <curve binary> <output dir for screenshots>
set -uo pipefail
bin=$1
out=${2:-.}
mkdir -p "$out"
for tool in Xvfb openbox xdotool xprop import python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done

# Our own X server and window manager, on a display nobody else uses.
. "$(dirname "$0")/../lib/xsession.sh"
. "$(dirname "$0")/../lib/curve.sh"
cleanup() { xsession_stop; wait 2>/dev/null; }
trap cleanup EXIT
xsession_start
display_num=${DISPLAY#:}

geometry=
outer_is() { geometry=$(outer_geometry); [[ $geometry == "$1" ]]; }
red=0
red_in_chart() { # SCALE: counts clearly red pixels in the chart's area; true once there are some
  import -window root "$out/window.png" 2>/dev/null
  client_geometry
  red=$(convert "$out/window.png" -crop "$((400 * $1))x$((250 * $1))+$((X + 8 * $1))+$((Y + 48 * $1))" +repage \
    -fx 'r>0.8&&g<0.3&&b<0.3' -format '%[fx:mean*w*h]' info: 2>/dev/null)
  awk -v n="${red:-0}" -v s="$1" 'BEGIN { exit !(n > 100 * s) }'
}

# 1. It opens where and as large as stored, and shows the curve.
check "window titled 曲线 appears" start
# The frame settles once the window manager has framed it.
wait_until 30 outer_is "192 108 432 329"
check "outer frame at 192,108 sized 432x329 (got $geometry)" test "$geometry" = "192 108 432 329"
wait_until 30 red_in_chart 1
check "the chart shows a red curve ($red red pixels)" awk -v n="${red:-0}" 'BEGIN { exit !(n > 100) }'
red1=$red

# 2. "关闭" ends it with 0.
xdotool mousemove --sync $((X + 336 + 32)) $((Y + 16 + 12)) click 1
wait_exit 10
check "关闭 exits with 0 (got $code)" test "$code" = 0

# 3. Alt+F4 likewise.
check "window appears again" start
xsession_alt_f4 "$win"
wait_exit 10
check "Alt+F4 exits with 0 (got $code)" test "$code" = 0

# 4. At twice the scale the window is twice as large in device pixels, the chart
# with it; it no longer fits at its stored place on 1024x768, so it is moved onto
# the screen, where 关闭 can be reached.
export QT_SCALE_FACTOR=2
check "window appears at scale 2" start
unset QT_SCALE_FACTOR
ox=0 oy=0 ow=0 oh=0
doubled() { read -r ox oy ow oh < <(outer_geometry); (( ow >= 860 && ow <= 870 && oh >= 650 && oh <= 665 )); }
wait_until 30 doubled
# The manager's frame is not scaled, so allow its few pixels.
check "outer frame about 864x658 at scale 2 (got ${ow}x${oh})" \
  awk -v w="$ow" -v h="$oh" 'BEGIN { exit !(w >= 860 && w <= 870 && h >= 650 && h <= 665) }'
check "the scale-2 window is on the screen (frame at $ox,$oy)" \
  test "$ox" -ge 0 -a "$oy" -ge 0 -a $((ox + ow)) -le 1024 -a $((oy + oh)) -le 768
wait_until 30 red_in_chart 2
cp "$out/window.png" "$out/window-scale2.png"
check "the curve spans the doubled chart at scale 2 ($red red pixels, $red1 at scale 1)" \
  awk -v a="${red:-0}" -v b="${red1:-0}" 'BEGIN { exit !(a > 1.5 * b) }'
xdotool mousemove --sync $((X + 2 * (336 + 32))) $((Y + 2 * (16 + 12))) click 1
wait_exit 10
check "关闭 at scale 2 exits with 0 (got $code)" test "$code" = 0

# 5. At 1.25 the window is larger, but its place is counted in the screen's
# pixels: its frame opens at 192,108 (to the device pixel the scale allows).
export QT_SCALE_FACTOR=1.25
check "window appears at scale 1.25" start
unset QT_SCALE_FACTOR
near_stored() { read -r ox oy ow oh < <(outer_geometry); (( ox >= 190 && ox <= 194 && oy >= 106 && oy <= 110 && ow > 500 )); }
wait_until 30 near_stored
check "the scale-1.25 frame opens at 192,108 sized about 540x411 (got $ox,$oy ${ow}x$oh)" \
  awk -v x="$ox" -v y="$oy" -v w="$ow" -v h="$oh" \
  'BEGIN { exit !(x >= 190 && x <= 194 && y >= 106 && y <= 110 && w >= 536 && w <= 546 && h >= 406 && h <= 418) }'
xsession_alt_f4 "$win"
wait_exit 10
check "it closes with 0 (got $code)" test "$code" = 0

# 6. Destroyed by another client, the main window ends the program as a close does.
check "window appears to be destroyed" start
destroy_window "$win"
wait_exit 10
check "its window destroyed from outside, it exits with 0 (got $code)" test "$code" = 0

# 7. No display: one clear line and exit code 1, no core dump.
msg=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" 2>&1 >/dev/null); nodisplay=$?
check "no display exits with 1 (got $nodisplay)" test "$nodisplay" = 1
check "no display says so: $msg" grep -q 'no display' <<<"$msg"
msg=$(DISPLAY=:$((display_num + 1000)) "$bin" 2>&1 >/dev/null); unreachable=$?
check "an unreachable display exits with 1 (got $unreachable)" test "$unreachable" = 1
check "an unreachable display is named: $msg" test "$(wc -l <<<"$msg")" = 1 -a -n "$(grep 'cannot open a window on display' <<<"$msg")"

# 8. Without a window manager there is no frame: the client area is the outer
# size, and a later resize is the user's to keep, also when the window moves
# afterwards (which is when the stored size would be put back).
xsession_stop; wait 2>/dev/null
XSESSION_NO_WM=1 xsession_start
check "window appears without a window manager" start
wait_until 30 outer_is "192 108 432 329"
check "frameless window at 192,108 sized 432x329 (got $geometry)" test "$geometry" = "192 108 432 329"
xdotool windowsize "$win" 700 500
wait_until 30 outer_is "192 108 700 500"
xdotool windowmove "$win" 100 50
wait_until 30 outer_is "100 50 700 500"
check "a resize sticks, also after a move (got $geometry)" test "$geometry" = "100 50 700 500"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null

finish

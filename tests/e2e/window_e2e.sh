#!/usr/bin/env bash
# The real program in a real X server with a window manager: where the window
# opens, what it shows, and that every way of closing it exits with 0.
# Usage: window_e2e.sh <curve binary> <output dir for screenshots>
set -uo pipefail
bin=$1
out=${2:-.}
mkdir -p "$out"
for tool in Xvfb openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done

# Our own X server and window manager, on a display nobody else uses.
. "$(dirname "$0")/../lib/xsession.sh"
. "$(dirname "$0")/../lib/curve.sh"
cleanup() { xsession_stop; wait 2>/dev/null; }
trap cleanup EXIT
xsession_start
display_num=${DISPLAY#:}

# 1. It opens where and as large as stored, and shows the curve.
check "window titled 曲线 appears" start
sleep 1.5 # the frame settles and the first tick arrives
geometry=$(outer_geometry)
check "outer frame at 192,108 sized 432x329 (got $geometry)" test "$geometry" = "192 108 432 329"
import -window root "$out/window.png" 2>/dev/null
client_geometry
# The curve is red: count clearly red pixels inside the chart's area.
red=$(convert "$out/window.png" -crop "400x250+$((X + 8))+$((Y + 48))" +repage -fx 'r>0.8&&g<0.3&&b<0.3' -format '%[fx:mean*w*h]' info: 2>/dev/null)
check "the chart shows a red curve ($red red pixels)" awk -v n="${red:-0}" 'BEGIN { exit !(n > 100) }'

# 2. "关闭" ends it with 0 within a second.
xdotool mousemove --sync $((X + 336 + 32)) $((Y + 16 + 12)) click 1
wait_exit 1
check "关闭 exits with 0 within a second (got $code)" test "$code" = 0

# 3. Alt+F4 likewise.
check "window appears again" start
sleep 0.5
xsession_alt_f4 "$win"
wait_exit 2
check "Alt+F4 exits with 0 (got $code)" test "$code" = 0

# 4. At twice the scale the window is twice as large in device pixels, the chart
# with it; it no longer fits at its stored place on 1024x768, so it is moved onto
# the screen, where 关闭 can be reached.
export QT_SCALE_FACTOR=2
check "window appears at scale 2" start
unset QT_SCALE_FACTOR
sleep 1.5
read -r ox oy ow oh < <(outer_geometry)
# The manager's frame is not scaled, so allow its few pixels.
check "outer frame about 864x658 at scale 2 (got ${ow}x${oh})" \
  awk -v w="$ow" -v h="$oh" 'BEGIN { exit !(w >= 860 && w <= 870 && h >= 650 && h <= 665) }'
check "the scale-2 window is on the screen (frame at $ox,$oy)" \
  test "$ox" -ge 0 -a "$oy" -ge 0 -a $((ox + ow)) -le 1024 -a $((oy + oh)) -le 768
import -window root "$out/window-scale2.png" 2>/dev/null
client_geometry
red2=$(convert "$out/window-scale2.png" -crop "800x500+$((X + 16))+$((Y + 96))" +repage -fx 'r>0.8&&g<0.3&&b<0.3' -format '%[fx:mean*w*h]' info: 2>/dev/null)
check "the curve spans the doubled chart at scale 2 ($red2 red pixels, $red at scale 1)" \
  awk -v a="${red2:-0}" -v b="${red:-0}" 'BEGIN { exit !(a > 1.5 * b) }'
xdotool mousemove --sync $((X + 2 * (336 + 32))) $((Y + 2 * (16 + 12))) click 1
wait_exit 2
check "关闭 at scale 2 exits with 0 (got $code)" test "$code" = 0

# 5. No display: one clear line and exit code 1, no core dump.
msg=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" 2>&1 >/dev/null); nodisplay=$?
check "no display exits with 1 (got $nodisplay)" test "$nodisplay" = 1
check "no display says so: $msg" grep -q 'no display' <<<"$msg"
msg=$(DISPLAY=:$((display_num + 1000)) "$bin" 2>&1 >/dev/null); unreachable=$?
check "an unreachable display exits with 1 (got $unreachable)" test "$unreachable" = 1
check "an unreachable display is named: $msg" test "$(wc -l <<<"$msg")" = 1 -a -n "$(grep 'cannot open a window on display' <<<"$msg")"

# 6. Without a window manager there is no frame: the client area is the outer
# size, and a later resize is the user's to keep.
xsession_stop; wait 2>/dev/null
XSESSION_NO_WM=1 xsession_start
check "window appears without a window manager" start
sleep 1
geometry=$(outer_geometry)
check "frameless window at 192,108 sized 432x329 (got $geometry)" test "$geometry" = "192 108 432 329"
xdotool windowsize "$win" 700 500
sleep 0.5
client_geometry
check "a resize sticks (got ${W}x${H})" test "${W}x${H}" = 700x500
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null

finish

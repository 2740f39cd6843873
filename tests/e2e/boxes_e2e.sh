#!/usr/bin/env bash
# The real program's modal boxes, keyboard and placement under a window
# manager: a minimized box comes back, Enter presses the focused button, a
# 40,000-character paste is kept whole and its error box wraps and fits the screen,
# a window larger than the screen keeps its title bar on it, a box another
# client destroys leaves the main window usable, and without a window manager
# the keys go back to the main window when a box closes. Also runs the window
# test that counts what boxes cost the heap, which needs X.
# Usage: boxes_e2e.sh <curve binary> <window_tests binary> <output dir for screenshots>
set -uo pipefail
bin=$1
window_tests=$2
out=${3:-.}
mkdir -p "$out"
for tool in Xvfb openbox xdotool xprop xwininfo import xclip python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --test installs it)"; exit 77; }
done

. "$(dirname "$0")/../lib/xsession.sh"
. "$(dirname "$0")/../lib/curve.sh"
clip=
cleanup() { [[ -n $clip ]] && kill "$clip" 2>/dev/null; xsession_stop; wait 2>/dev/null; }
trap cleanup EXIT
xsession_start
title=$(basename "$bin") # the boxes' caption

boxes() { # prints the ids of our visible boxes (search --name also matches the class)
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null); do
    [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$title" ]] && echo "$w"
  done
}

some_box() { [[ -n $(boxes) ]]; }
no_box() { [[ -z $(boxes) ]]; }
box() { # waits up to 20 s for a visible box of ours; prints its id
  wait_until 20 some_box && boxes | head -1
}

eventually() { wait_until "$@"; } # SECONDS CMD...: true once CMD succeeds within that time
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
hidden() { ! shown "$1"; }
gone() { eventually 10 hidden "$1"; }
framed() { xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }
active() { [[ $(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # //p') == "$(printf '0x%x' "$1")" ]]; }

pixels() { # x y w h: a fingerprint of what the screen shows there now
  import -window root "$out/now.png" 2>/dev/null
  convert "$out/now.png" -crop "$3x$4+$1+$2" +repage rgb:- | md5sum
}
chart_pixels() { pixels $((X + 8)) $((Y + 48)) 400 250; }
chart_changed() { [[ $(chart_pixels) != "$before" ]]; }
# The feed is stopped once the chart shows the same for longer than a tick.
chart_still() { local a; a=$(chart_pixels); sleep 1.5; [[ $(chart_pixels) == "$a" ]]; }
closer=
closer_changed() { [[ $(pixels $((X + 336)) $((Y + 16)) 65 25) != "$closer" ]]; }

select_text() { # makes $1 the X selection a middle click pastes
  [[ -n $clip ]] && kill "$clip" 2>/dev/null
  printf '%s' "$1" | xclip -quiet -selection primary -i >/dev/null 2>&1 &
  clip=$!
  selection_is() { [[ $(xclip -o -selection primary 2>/dev/null | wc -c) == "${#1}" ]]; }
  wait_until 20 selection_is "$1"
}

primary_is_not() { [[ $(xclip -o -selection primary 2>/dev/null) != "$1" ]]; }
entry_text() { # the entry box's whole text: a triple click selects it all, which X makes the primary selection
  select_text marker
  xdotool mousemove --sync "${edit[@]}" click --repeat 3 --delay 80 1
  wait_until 20 primary_is_not marker
  xclip -o -selection primary 2>/dev/null
}

fits_screen() { # x y w h within 1024x768
  (( $1 >= 0 && $2 >= 0 && $1 + $3 <= 1024 && $2 + $4 <= 768 ))
}

check "window appears" start
check "the window manager frames it" wait_until 30 framed
client_geometry
edit=("$((X + 80))" "$((Y + 26))")
xdotool mousemove --sync $((X + 264)) $((Y + 28)) click 1 # Start/Stop: the chart holds still
check "the feed stops: the chart holds still" wait_until 30 chart_still

# 1. Enter in the entry box adds nothing; on the focused BtnInput it adds the number.
xdotool mousemove --sync "${edit[@]}" click 1
xdotool type --delay 50 1000
before=$(chart_pixels)
closer=$(pixels $((X + 336)) $((Y + 16)) 65 25)
xdotool key Return
# Keys arrive in order: once Tab has moved the focus to 关闭, Return has been dealt with.
xdotool key Tab
check "Tab after Enter focuses 关闭" wait_until 20 closer_changed
check "Enter in the entry box adds nothing" test "$(chart_pixels)" = "$before"
xdotool key Tab # BtnInput
xdotool key Return
check "Enter on the focused BtnInput adds the number" wait_until 20 chart_changed
check "and opens no box" no_box

# 2. A minimized box comes back with the main window, and the program goes on.
xdotool mousemove --sync "${edit[@]}" click 1
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool mousemove --sync $((X + 189)) $((Y + 28)) click 1
b=$(box)
check "an empty entry box opens a notice" test -n "$b"
owner=$(xprop -id "$b" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
check "the notice belongs to the main window (transient for $owner)" test "$owner" = "$(printf '0x%x' "$win")"
xdotool windowminimize "$b"
eventually 5 hidden "$b"
xdotool windowactivate "$win" 2>/dev/null
check "after minimizing it, activating the main window shows the notice" eventually 5 shown "$b"
check "and the notice has the focus" eventually 5 active "$b"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING)
check "and is above the main window" \
  awk -v s="$stacking" -v m="$(printf '0x%x' "$win")" -v b="$(printf '0x%x' "$b")" \
  'BEGIN { n = split(s, w, /[ ,]+/); for (i = 1; i <= n; i++) { if (w[i] == m) pm = i; if (w[i] == b) pb = i } exit !(pm && pb > pm) }'
import -window root "$out/notice-recovered.png" 2>/dev/null
xdotool key Return
check "Enter closes the notice" gone "$b"
before=$(chart_pixels)
xdotool mousemove --sync $((X + 264)) $((Y + 28)) click 1 # the feed starts again
check "the main window works again" wait_until 20 chart_changed

# 3. 40,000 pasted characters are kept whole; the error box wraps and fits the screen.
long=$(printf '9%.0s' $(seq 39995))12345
select_text "$long"
xdotool mousemove --sync "${edit[@]}" click 2
copied=$(entry_text)
check "the entry box holds the whole paste (${#copied} characters)" test "$copied" = "$long"
xdotool mousemove --sync $((X + 189)) $((Y + 28)) click 1
b=$(box)
check "a 40,000-character paste is reported" test -n "$b"
bx=-1 by=-1 bw=0 bh=0
box_placed() { read -r bx by bw bh < <(outer_geometry "$b"); fits_screen "$bx" "$by" "$bw" "$bh" && (( bh > 120 )); }
[[ -n $b ]] && wait_until 20 box_placed
check "the error box fits the 1024x768 screen (frame $bx,$by ${bw}x$bh)" fits_screen "$bx" "$by" "$bw" "$bh"
check "and wraps its text (${bh} px high)" test "$bh" -gt 120
import -window root "$out/long-box.png" 2>/dev/null
xdotool key Return
gone "$b"
xdotool mousemove --sync $((X + 336 + 32)) $((Y + 16 + 12)) click 1
wait_exit 10
check "关闭 exits with 0 (got $code)" test "$code" = 0

# 4. At three times the scale it cannot fit: its top-left corner stays on the
# screen. (At twice the scale it fits once moved: window_e2e.sh.)
export QT_SCALE_FACTOR=3
check "window appears at scale 3" start
unset QT_SCALE_FACTOR
ox=-1 oy=-1 ow=0 oh=0
cornered() { read -r ox oy ow oh < <(outer_geometry); (( ox >= -3 && ox <= 3 && oy >= -3 && oy <= 3 )); }
wait_until 30 cornered
# Within one logical pixel: the frame's few device pixels do not scale.
check "the scale-3 window's title bar is on the screen (frame $ox,$oy ${ow}x$oh)" \
  awk -v x="$ox" -v y="$oy" 'BEGIN { exit !(x >= -3 && x <= 3 && y >= -3 && y <= 3) }'
xsession_alt_f4 "$win"
wait_exit 10
check "it closes with 0 (got $code)" test "$code" = 0

# 5. A box whose window another client destroys is gone, and the main window
# can be used again: the next box opens and 关闭 closes the program.
check "window appears for the destroyed box" start
wait_until 30 framed
client_geometry
xdotool mousemove --sync $((X + 189)) $((Y + 28)) click 1
b=$(box)
check "an empty entry box opens a notice" test -n "$b"
[[ -n $b ]] && destroy_window "$b"
check "destroyed from outside, the notice is gone" wait_until 20 no_box
xdotool mousemove --sync $((X + 189)) $((Y + 28)) click 1
b=$(box)
check "the main window takes clicks again: BtnInput opens the next notice" test -n "$b"
xdotool key Return
check "which Enter closes" wait_until 20 no_box
xdotool mousemove --sync $((X + 336 + 32)) $((Y + 16 + 12)) click 1
wait_exit 10
check "and 关闭 exits with 0 (got $code)" test "$code" = 0

# 6. Without a window manager, the keys go back to the main window when a box
# closes: Space presses the focused BtnInput again.
xsession_stop; wait 2>/dev/null
XSESSION_NO_WM=1 xsession_start
check "window appears without a window manager" start
placed() { [[ $(outer_geometry) == "192 108 432 329" ]]; }
wait_until 30 placed
client_geometry
xdotool mousemove --sync $((X + 189)) $((Y + 28)) click 1
b=$(box)
check "BtnInput opens a notice" test -n "$b"
xdotool mousemove --sync 1000 740 # away from both windows: the keys cannot just follow the pointer
xdotool key Return
check "Enter closes it" wait_until 20 no_box
xdotool key space
b=$(box)
check "then Space on the focused BtnInput opens it again" test -n "$b"
xdotool key Return
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null

# 7. What opening and closing boxes costs the heap, under X.
heap=$(QT_QPA_PLATFORM=xcb "$window_tests" boxesAgainAndAgainDoNotGrowTheHeap 2>&1)
grep -E '^(FAIL|SKIP)|Loc:' <<<"$heap"
check "boxes again and again do not grow the heap" grep -q '^PASS   : WindowTest::boxesAgainAndAgainDoNotGrowTheHeap' <<<"$heap"

finish

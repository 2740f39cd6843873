#!/usr/bin/env bash
# The real program's modal boxes, keyboard and placement under a window
# manager: a minimized box comes back, Enter presses the focused button, a
# 40,000-character paste is kept whole and its error box wraps and fits the screen,
# and a window larger than the screen keeps its title bar on it. Also runs the
# window test that counts what boxes cost the heap, which needs X.
# Usage: boxes_e2e.sh <curve binary> <window_tests binary> <output dir for screenshots>
set -uo pipefail
bin=$1
window_tests=$2
out=${3:-.}
mkdir -p "$out"
for tool in Xvfb openbox xdotool xprop xwininfo import xclip; do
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

box() { # waits up to 5 s for a visible box of ours; prints its id
  local b
  for _ in $(seq 50); do
    b=$(boxes | head -1)
    [[ -n $b ]] && { echo "$b"; return 0; }
    sleep 0.1
  done
  return 1
}

eventually() { # SECONDS CMD...: true once CMD succeeds within that time
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    (( SECONDS > deadline )) && return 1
    sleep 0.1
  done
}
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
hidden() { ! shown "$1"; }
gone() { eventually 3 hidden "$1"; }
active() { [[ $(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # //p') == "$(printf '0x%x' "$1")" ]]; }

chart_pixels() { # a fingerprint of what the chart shows now
  import -window root "$out/now.png" 2>/dev/null
  convert "$out/now.png" -crop "400x250+$((X + 8))+$((Y + 48))" +repage rgb:- | md5sum
}

select_text() { # makes $1 the X selection a middle click pastes
  [[ -n $clip ]] && kill "$clip" 2>/dev/null
  printf '%s' "$1" | xclip -quiet -selection primary -i >/dev/null 2>&1 &
  clip=$!
  sleep 0.3
}

entry_text() { # the entry box's whole text, through its own menu: Select All, then Copy
  xdotool mousemove --sync "${edit[@]}" click 3
  sleep 0.4
  xdotool key Up Return # the last entry: Select All
  xdotool click 3
  sleep 0.4
  xdotool key c # &Copy
  sleep 0.4
  xclip -o -selection clipboard 2>/dev/null
}

fits_screen() { # x y w h within 1024x768
  (( $1 >= 0 && $2 >= 0 && $1 + $3 <= 1024 && $2 + $4 <= 768 ))
}

check "window appears" start
sleep 1.5
client_geometry
edit=("$((X + 80))" "$((Y + 26))")
xdotool mousemove --sync $((X + 264)) $((Y + 28)) click 1 # Start/Stop: the chart holds still
sleep 1.2

# 1. Enter in the entry box adds nothing; on the focused BtnInput it adds the number.
xdotool mousemove --sync "${edit[@]}" click 1
xdotool type --delay 50 1000
before=$(chart_pixels)
xdotool key Return
sleep 0.5
check "Enter in the entry box adds nothing" test "$(chart_pixels)" = "$before"
xdotool key Tab Tab # 关闭, then BtnInput
xdotool key Return
sleep 0.5
check "Enter on the focused BtnInput adds the number" test "$(chart_pixels)" != "$before"
check "and opens no box" test -z "$(boxes)"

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
sleep 1.5
check "the main window works again" test "$(chart_pixels)" != "$before"

# 3. 40,000 pasted characters are kept whole; the error box wraps and fits the screen.
long=$(printf '9%.0s' $(seq 39995))12345
select_text "$long"
xdotool mousemove --sync "${edit[@]}" click 2
sleep 0.5
copied=$(entry_text)
check "the entry box holds the whole paste (${#copied} characters)" test "$copied" = "$long"
xdotool mousemove --sync $((X + 189)) $((Y + 28)) click 1
b=$(box)
check "a 40,000-character paste is reported" test -n "$b"
sleep 0.5
bx=-1 by=-1 bw=0 bh=0
[[ -n $b ]] && read -r bx by bw bh < <(outer_geometry "$b")
check "the error box fits the 1024x768 screen (frame $bx,$by ${bw}x$bh)" fits_screen "$bx" "$by" "$bw" "$bh"
check "and wraps its text (${bh} px high)" test "$bh" -gt 120
import -window root "$out/long-box.png" 2>/dev/null
xdotool key Return
gone "$b"
xdotool mousemove --sync $((X + 336 + 32)) $((Y + 16 + 12)) click 1
wait_exit 2
check "关闭 exits with 0 (got $code)" test "$code" = 0

# 4. At three times the scale it cannot fit: its top-left corner stays on the
# screen. (At twice the scale it fits once moved: window_e2e.sh.)
export QT_SCALE_FACTOR=3
check "window appears at scale 3" start
unset QT_SCALE_FACTOR
sleep 1.5
read -r ox oy ow oh < <(outer_geometry)
# Within one logical pixel: the frame's few device pixels do not scale.
check "the scale-3 window's title bar is on the screen (frame $ox,$oy ${ow}x$oh)" \
  awk -v x="$ox" -v y="$oy" 'BEGIN { exit !(x >= -3 && x <= 3 && y >= -3 && y <= 3) }'
xsession_alt_f4 "$win"
wait_exit 5
check "it closes with 0 (got $code)" test "$code" = 0

# 5. What opening and closing boxes costs the heap, under X.
heap=$(QT_QPA_PLATFORM=xcb "$window_tests" boxesAgainAndAgainDoNotGrowTheHeap 2>&1)
grep -E '^(FAIL|SKIP)|Loc:' <<<"$heap"
check "boxes again and again do not grow the heap" grep -q '^PASS   : WindowTest::boxesAgainAndAgainDoNotGrowTheHeap' <<<"$heap"

finish

# Sourced by the end-to-end scripts after xsession.sh: runs the program and
# looks at its windows. Expects $bin (the program) and $out (a directory).
#   check, finish       from check.sh
#   start               starts the program, sets $pid and $win (the main window)
#   wait_exit SECONDS   waits for it to end, sets $code; true when it is 0
#   client_geometry     sets X Y W H: $win's client area in root coordinates
#   outer_geometry [W]  prints "x y w h" of window W (default $win) with its frame
#   destroy_window W    destroys window W the way another client can

. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

code=

start() {
  "$bin" >"$out/stdout.txt" 2>"$out/stderr.txt" &
  pid=$!
  win=
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --pid "$pid" --name '^曲线$' 2>/dev/null | head -1)
    [[ -n $win ]] && break
    sleep 0.1
  done
  [[ -n $win ]]
}

wait_exit() {
  local deadline=$((SECONDS + $1))
  code=
  while kill -0 "$pid" 2>/dev/null; do
    (( SECONDS > deadline )) && { kill -9 "$pid"; wait "$pid" 2>/dev/null; code=timeout; return 1; }
    sleep 0.05
  done
  wait "$pid"; code=$?
  [[ $code == 0 ]]
}

client_geometry() {
  local info
  info=$(xwininfo -id "${1:-$win}")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  W=$(sed -n 's/.*Width: *//p' <<<"$info")
  H=$(sed -n 's/.*Height: *//p' <<<"$info")
}

outer_geometry() {
  local w=${1:-$win} l r t b
  client_geometry "$w"
  read -r l r t b < <(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
  echo "$((X - ${l:-0})) $((Y - ${t:-0})) $((W + ${l:-0} + ${r:-0})) $((H + ${t:-0} + ${b:-0}))"
}

# Destroys window W as another client can (XDestroyWindow), not through its owner.
destroy_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
x.XDestroyWindow(ctypes.c_void_p(d), ctypes.c_ulong(int(sys.argv[1], 0)))
x.XSync(ctypes.c_void_p(d), 0)
x.XCloseDisplay(ctypes.c_void_p(d))
PY
}

# Sourced by the end-to-end scripts: a private X server with a window manager.
#   xsession_start     picks a free display, exports DISPLAY, starts Xvfb and openbox
#                      (XSESSION_NO_WM=1: Xvfb alone)
#   xsession_stop      ends both (call it from the script's own cleanup)
#   xsession_alt_f4 W  focuses window W and presses Alt+F4, again if the first
#                      press came before the manager had focused it

. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

xsession_start() {
  local n=$(( 90 + RANDOM % 400 ))
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  export DISPLAY=:$n
  Xvfb "$DISPLAY" -screen 0 "${XSESSION_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
  xsession_xvfb=$!
  xsession_x_up() { xprop -root >/dev/null 2>&1; }
  xsession_wm_up() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
  wait_until 60 xsession_x_up || echo "xsession: Xvfb did not come up on $DISPLAY" >&2
  [[ -n ${XSESSION_NO_WM:-} ]] && return 0
  openbox --sm-disable >/dev/null 2>&1 &
  xsession_openbox=$!
  # Ready once it announces what it supports; a loaded machine may take a while.
  wait_until 60 xsession_wm_up && return 0
  echo "xsession: openbox did not come up on $DISPLAY" >&2
}

xsession_stop() {
  [[ -n ${xsession_openbox:-} ]] && kill "$xsession_openbox" 2>/dev/null
  [[ -n ${xsession_xvfb:-} ]] && kill "$xsession_xvfb" 2>/dev/null
  xsession_openbox= xsession_xvfb=
}

xsession_alt_f4() {
  local win=$1
  xsession_window_gone() { ! xdotool getwindowname "$win" >/dev/null 2>&1; }
  for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
    wait_until 3 xsession_window_gone && return 0
  done
}

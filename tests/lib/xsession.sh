# Sourced by the end-to-end scripts: a private X server with a window manager.
#   xsession_start     starts Xvfb on a free display, exports DISPLAY, starts openbox
#                      (XSESSION_NO_WM=1: Xvfb alone); ends the script with 1 when
#                      no session comes up, since nothing after it could pass
#   xsession_stop      ends both (call it from the script's own cleanup)
#   xsession_alt_f4 W  focuses window W and presses Alt+F4, again if the first
#                      press came before the manager had focused it

. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

xsession_start() {
  # A window manager that has not come up is the harness failing, not the
  # program: say what it printed and start the session once more.
  local attempt
  for attempt in 1 2; do
    xsession_start_once && return 0
    xsession_stop
  done
  echo "xsession: no X session came up; the test stops here" >&2
  exit 1
}

xsession_start_once() {
  # Xvfb picks a free display itself and names it once it listens: sessions
  # started at the same moment (tests, benchmarks) never share a number.
  # -noreset: by default the server resets whenever its last client leaves,
  # and a client connecting meanwhile (openbox, while xprop polls) is refused.
  local said wm_log
  said=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${XSESSION_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$said" >/dev/null 2>&1 &
  xsession_xvfb=$!
  xsession_display_said() { [[ -s $said ]]; }
  if ! wait_until 60 xsession_display_said; then
    echo "xsession: Xvfb did not come up (it said no display within 60 s)" >&2
    rm -f "$said"
    return 1
  fi
  export DISPLAY=:$(head -n1 "$said")
  rm -f "$said"
  xsession_x_up() { xprop -root >/dev/null 2>&1; }
  xsession_wm_up() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
  if ! wait_until 60 xsession_x_up; then
    echo "xsession: Xvfb did not come up on $DISPLAY" >&2
    return 1
  fi
  [[ -n ${XSESSION_NO_WM:-} ]] && return 0
  wm_log=$(mktemp)
  openbox --sm-disable >"$wm_log" 2>&1 &
  xsession_openbox=$!
  # Ready once it announces what it supports; a loaded machine may take a while.
  xsession_wm_settled() { xsession_wm_up || ! kill -0 "$xsession_openbox" 2>/dev/null; }
  wait_until 30 xsession_wm_settled
  if xsession_wm_up; then
    rm -f "$wm_log"
    return 0
  fi
  echo "xsession: openbox did not come up on $DISPLAY ($(kill -0 "$xsession_openbox" 2>/dev/null && echo running || echo ended)); it said:" >&2
  sed 's/^/  /' "$wm_log" >&2
  rm -f "$wm_log"
  return 1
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

# Sourced by the end-to-end scripts: one line per check, and the count of
# failures as the exit code at the end.
#   check WHAT CMD...   runs CMD, prints ok/FAIL WHAT, counts failures
#   finish              prints the count and exits 0 when nothing failed

failures=${failures:-0}

check() {
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

finish() {
  echo "$failures failed"
  exit $(( failures > 0 ))
}

# Polls until a state holds, for checks that wait for the program to get there.
#   wait_until SECONDS CMD...   runs CMD every tenth of a second until it
#                               succeeds (true) or SECONDS have passed (false)
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    (( SECONDS >= deadline )) && return 1
    sleep 0.1
  done
}

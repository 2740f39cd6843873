# Sourced by the end-to-end scripts: one line per check, and the count of
# failures as the exit code at the end.
#   check WHAT CMD...   runs CMD, prints ok/FAIL WHAT, counts failures
#   finish              prints the count and exits 0 when nothing failed

failures=0

check() {
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

finish() {
  echo "$failures failed"
  exit $(( failures > 0 ))
}

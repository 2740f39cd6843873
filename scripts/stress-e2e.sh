#!/usr/bin/env bash
# Runs the end-to-end tests (the ctest label e2e) N times in a row while two
# busy loops of its own keep both cores loaded, and prints how many runs passed.
# Each run's output goes to <build dir>/stress-e2e/run-K.log.
# Usage: scripts/stress-e2e.sh N [build dir, default build/dev]
set -uo pipefail
n=${1:?usage: scripts/stress-e2e.sh N [build dir]}
build=${2:-build/dev}
[[ -f $build/CTestTestfile.cmake ]] || { echo "stress-e2e: no tests in $build (build it first)" >&2; exit 2; }
logs=$build/stress-e2e
mkdir -p "$logs"

busy=()
stop_busy() {
  ((${#busy[@]})) && kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null
  busy=()
}
trap stop_busy EXIT
for _ in 1 2; do
  (while :; do :; done) &
  busy+=($!)
done

passed=0 failed=0
for k in $(seq "$n"); do
  log=$logs/run-$k.log
  if ctest --test-dir "$build" -L e2e --output-on-failure >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $k: passed"
  else
    failed=$((failed + 1))
    echo "run $k: FAILED: $(grep -E '^ *[0-9]+ - ' "$log" | sed 's/^ *[0-9]* - //' | tr '\n' ' ')(see $log)"
    grep -E '^FAIL ' "$log" | sed 's/^/  /'
  fi
done
stop_busy
echo "stress-e2e: $passed of $n runs passed, $failed failed, with two busy loops"
exit $((failed > 0))

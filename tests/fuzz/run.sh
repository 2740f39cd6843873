#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, starting
# from the seeds in corpus/. Fails on any crash, sanitizer report, leak,
# timeout or out-of-memory; the failing input is left in the build directory.
# Usage: run.sh <seconds per target> [build dir, default build/fuzz]
set -uo pipefail
seconds=${1:?usage: run.sh <seconds per target> [build dir]}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath -m "${2:-$root/build/fuzz}")

cxx=$(command -v clang++-14 || command -v clang++) || { echo "fuzz: clang++ is missing (scripts/install-deps.sh --test installs it)"; exit 77; }
cc=${cxx/clang++/clang}
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=$cc CXX=$cxx cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null || { echo "fuzz: configuring failed"; exit 1; }
fi
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; echo "fuzz: build failed"; exit 1; }

# Symbolised stacks, and every finding is fatal.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[[ -n $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer

failed=0
for target in convert form line; do
  # New inputs go to a scratch corpus; the seeds in the tree stay as they are.
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$work" "$artifacts"
  # The form reader starts from the description the program ships.
  [[ $target == form ]] && cp "$root/resources/Form1.form" "$work/Form1.form"
  log=$build/$target.log
  echo "fuzz: $target for ${seconds}s"
  "$build/${target}_fuzz" "$work" "$here/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1
  rc=$?
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" | sed 's/^/  /'
  if [[ $rc -ne 0 ]]; then
    failed=1
    echo "fuzz: $target FAILED (exit $rc); the input is in $artifacts/"
    grep -E -A25 'ERROR|runtime error|==ERROR|deadly signal|Test unit written' "$log" | head -60
  fi
done
exit $failed

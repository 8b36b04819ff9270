#!/usr/bin/env bash
# fuzz.sh [seconds] [target...]: builds the fuzz targets (clang, build-fuzz/) and runs each for
# the given time (default an hour), one after another, one process each. New inputs go to
# build-fuzz/work/<target>/ (the seed corpus fuzz/corpus/<target>/ stays as it is), a crashing
# input to build-fuzz/crashes/<target>/. Prints per target the executions, the time and whether
# it crashed. Copy a crash input into fuzz/corpus/<target>/ once the fault is fixed.
# Targets: settings format cmdline record_paste document_list table_file cliargs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
  targets=(settings format cmdline record_paste document_list table_file cliargs)

build="$root/build-fuzz"
"$root/scripts/build-fuzz.sh" "$build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
summary=()
for t in "${targets[@]}"; do
  work="$build/work/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$work" "$crashes"
  log="$build/work/$t.log"
  echo "== fuzz_$t for ${seconds}s (log: $log)"
  started=$(date +%s)
  rc=0
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$root/fuzz/corpus/$t" \
    >"$log" 2>&1 || rc=$?
  took=$(($(date +%s) - started))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result="0 crashes"
  else
    result="CRASH (status $rc): $(ls -t "$crashes" | head -1)"
    status=1
  fi
  summary+=("fuzz_$t: ${runs:-?} executions in ${took}s, $result")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status

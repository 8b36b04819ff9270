#!/usr/bin/env bash
# test.sh [--quick]: installs what is missing, then builds and runs every test: the normal build
# (build/, Release, every target: the programs, the tests and the benchmarks, as a packager and
# CI build them), whose installation is then checked (scripts/check-install.sh); one with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/); then the tests of the logging,
# the log pane, the worker thread and the cancel channel once more under ThreadSanitizer
# (build-tsan/, only those targets); last, the fuzz targets (clang, build-fuzz/) replay their
# seed corpora (fuzz/corpus/), without fuzzing further (that is scripts/fuzz.sh).
# The slow kill and contention scenarios (ctest label "reliability") and the 100,000-row undo in
# the window (label "long", minutes of durable writes) run once, in the normal build.
# --quick: the normal build and its tests alone but the "long" one, for the development loop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

status=0
run() {
  local dir=$1 ctest_args=$2; shift 2
  "$root/scripts/build.sh" "$dir" "$@"
  echo "== tests in $(basename "$dir")"
  # shellcheck disable=SC2086 # the extra ctest arguments are words
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" $ctest_args) || status=1
}
# The normal build is the Release build of every target: what a developer builds in Release is
# what CI built, and one build serves the tests, the benchmarks and the installation. Warnings
# stay errors, so that a warning only the optimiser finds fails here, not at a packager's.
normal_args=""
if [ $quick = 1 ]; then normal_args="-LE long"; fi
run "$root/build" "$normal_args" -DCMAKE_BUILD_TYPE=Release -DDAVKOVNA_TESTS=ON -DDAVKOVNA_BENCH=ON
if [ $quick = 1 ]; then exit $status; fi
echo "== installation of the normal build"
"$root/scripts/check-install.sh" "$root/build" || status=1
run "$root/build-asan" "-LE reliability|long" -DCMAKE_BUILD_TYPE=Debug -DDAVKOVNA_SANITIZE=ON \
  -DDAVKOVNA_BENCH=OFF

# Qt is not built with ThreadSanitizer: accesses inside Qt's libraries are not checked
# (ignore_noninstrumented_modules), and what Qt's own code compiled into ours reports is listed,
# with the reason, in scripts/tsan.supp.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAVKOVNA_SANITIZE_THREAD=ON \
  -DDAVKOVNA_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target test_ops_cancel test_long_run test_cli davkovna-cli \
  test_log test_log_terminal test_log_terminal_lines
echo "== logging, log pane, cancel and worker tests in build-tsan"
tsan_options="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
(cd "$tsan" &&
  TSAN_OPTIONS="$tsan_options suppressions=$root/scripts/tsan.supp" ctest --output-on-failure \
    -R 'RunProgress|RunSafety.AnInterrupted|RunSafety.Progress|^(FileLogger|FileTermLogger|LoggerLifecycle|StreamLogger)|^test_log_terminal|^test_long_run$') ||
  status=1

echo "== fuzz targets replay their corpora in build-fuzz"
if "$root/scripts/build-fuzz.sh" "$root/build-fuzz"; then
  for corpus in "$root"/fuzz/corpus/*/; do
    target=$(basename "$corpus")
    if out=$("$root/build-fuzz/bin/fuzz_$target" -runs=0 "$corpus" 2>&1); then
      echo "fuzz_$target: $(echo "$out" | tail -1)"
    else
      echo "$out"
      status=1
    fi
  done
else
  status=1
fi
exit $status

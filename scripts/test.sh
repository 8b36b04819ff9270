#!/usr/bin/env bash
# test.sh: installs what is missing, then builds and runs every test twice: a normal build
# (build/) and one with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/); then
# builds the programs as a packager does (Release, build-release/) and checks what
# `cmake --install` puts in place (scripts/check-install.sh); last, the tests of the worker
# thread and the cancel channel once more under ThreadSanitizer (build-tsan/, only those
# targets).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
run() {
  local dir=$1; shift
  "$root/scripts/build.sh" "$dir" "$@"
  echo "== tests in $(basename "$dir")"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)") || status=1
}
run "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DDAVKOVNA_SANITIZE=ON -DDAVKOVNA_BENCH=OFF
echo "== Release build and installation"
# Warnings stay errors here, so that a warning only the optimiser finds fails CI, not a packager.
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DDAVKOVNA_TESTS=OFF \
  -DDAVKOVNA_BENCH=OFF || status=1
"$root/scripts/check-install.sh" "$root/build-release" || status=1

# Qt is not built with ThreadSanitizer: what it reports from inside Qt is listed, with the reason,
# in scripts/tsan.supp.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAVKOVNA_SANITIZE_THREAD=ON \
  -DDAVKOVNA_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target test_ops_cancel test_long_run test_cli davkovna-cli
echo "== cancel and worker tests in build-tsan"
tsan_run() {
  local supp=$1; shift
  (cd "$tsan" &&
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/$supp" \
      ctest --output-on-failure "$@") || status=1
}
tsan_run tsan.supp -R 'RunProgress|RunSafety.AnInterrupted|RunSafety.Progress'
tsan_run tsan-qt-window.supp -R test_long_run
exit $status

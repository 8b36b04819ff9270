#!/usr/bin/env bash
# run.sh [arguments...]: installs what is missing, builds, and starts the program.
# On first use it writes a demo Money S3 data tree (to $DAVKOVNA_DEMO_DIR, by default
# ~/.local/share/davkovna/demo) and, while the settings file (build/bin/davkovna.ini) names no
# data yet, points its [Money] section at that tree.
# With a display it starts the window (build/bin/davkovna) with the arguments given; without
# one it runs the same job through the command-line front end (build/bin/davkovna-cli): it lists
# the agendas and years and shows a test run of the invoice export on the configured agenda.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

bin=$root/build/bin
cli=$bin/davkovna-cli
settings=$bin/davkovna.ini
demo=${DAVKOVNA_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/davkovna/demo}

if [ -x "$cli" ]; then
  if [ ! -d "$demo" ]; then
    echo "Creating the demo data in $demo ..."
    # Written beside the target and renamed, so that an interrupted run leaves no half tree.
    rm -rf "$demo.new"
    mkdir -p "$(dirname "$demo")"
    "$cli" demo "$demo.new" >/dev/null
    mv "$demo.new" "$demo"
  fi
  if [ ! -f "$settings" ] || ! "$cli" "-I:$settings" config | grep -q '^RootDirectory=.'; then
    echo "Pointing $settings at the demo data ..."
    "$cli" "-I:$settings" config set --root "$demo" --agenda NOVAK --year 2026 >/dev/null
  fi
fi

if [ -x "$bin/davkovna" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$bin/davkovna" "$@"
elif [ -x "$cli" ]; then
  echo "No display: the command-line front end ($cli) on the data of $settings."
  echo "Agendas:"
  "$cli" "-I:$settings" agendas | sed 's/^/  /' || true
  echo "Years of the configured agenda:"
  "$cli" "-I:$settings" years | sed 's/^/  /' || true
  echo
  echo "Test run of the invoice export (davkovna-cli export-faktur --test):"
  exported=$("$cli" "-I:$settings" export-faktur --test)
  printf '%s\n' "$exported" | sed -n '1,15p'
  echo "  ... $(printf '%s\n' "$exported" | wc -l) lines in all, ending with:"
  printf '%s\n' "$exported" | sed -n '$p'
  echo
  echo "More: $cli --help"
else
  echo "Built so far (in $bin):"
  found=0
  for f in "$bin"/*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    echo "  $(basename "$f")"
    found=1
  done
  [ $found -eq 1 ] || echo "  (no programs yet)"
  if [ -x "$bin/davkovna" ]; then
    echo "The window (davkovna) needs a display: set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run."
  else
    echo "Neither the window (davkovna) nor the command-line front end (davkovna-cli) exists yet."
  fi
fi

#!/usr/bin/env bash
# run.sh [arguments...]: installs what is missing, builds, and starts the program.
# With a display it starts the window (build/bin/davkovna) with the arguments given; without
# one it shows the command-line front end's help (build/bin/davkovna-cli --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

bin=$root/build/bin
if [ -x "$bin/davkovna" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$bin/davkovna" "$@"
elif [ -x "$bin/davkovna-cli" ]; then
  exec "$bin/davkovna-cli" --help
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

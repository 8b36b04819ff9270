#!/usr/bin/env bash
# check-format.sh: fails when a C++ source of the repository differs from what clang-format
# (with the repository's .clang-format) makes of it, and shows where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "Formatting: every C++ source is as clang-format writes it."

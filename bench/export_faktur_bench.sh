#!/usr/bin/env bash
# Export of issued invoices through the command-line front end into a file, against the sqlite3
# shell exporting the same 19 columns in the same order with two-decimal money.
#   bench/export_faktur_bench.sh [TREE] [AGENDA] [YEAR]   (default: the 1,000,000-invoice tree)
# Prints both times, the line counts and the ratio program / shell.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-/work/benchdata/demo-1m}
agenda=${2:-NOVAK}
year=${3:-2026}
cli=$root/build/bin/davkovna-cli
table=$tree/Agenda.$agenda/Rok.$year/VFaktury.dat
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

seconds() { local s; s=$(date +%s.%N); "$@"; echo "$s $(date +%s.%N)" | awk '{printf "%.2f", $2 - $1}'; }

money=""
for f in KUhradeSDP Proplatit Zaklad_0 Zaklad_1 DPH_1 DPH_2 Zaklad_2 DPH_3 Zaklad_3 DPH_4 \
         Zaklad_4 DPH_5 Zaklad_5 DPH_6 Zaklad_6 PriUhrZbyv; do
  money="$money||';'||printf('%.2f',\"$f\")"
done
query="SELECT \"Doklad\"$money||';'||\"O_NazevOb\"||';'||\"UDoklad\" FROM \"data\" WHERE NOT \"FlagDel\" ORDER BY rowid"

run_cli() { LC_ALL=C "$cli" --root "$tree" --agenda "$agenda" --year "$year" export-faktur >"$out/cli.txt"; }
run_shell() { sqlite3 -readonly "$table" "$query" >"$out/shell.txt"; }

# Warm the page cache for both sides alike, then take the best of alternating runs so that a
# busy moment of the machine does not decide the ratio.
cat "$table" >/dev/null
runs=${EXPORT_BENCH_RUNS:-3}
t_shell="" t_cli=""
best() { if [ -z "$1" ]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; fi; }
for ((i = 1; i <= runs; i++)); do
  s=$(seconds run_shell); c=$(seconds run_cli)
  echo "run $i: shell $s s, program $c s"
  t_shell=$(best "$t_shell" "$s"); t_cli=$(best "$t_cli" "$c")
done
echo "rows: program $(($(grep -c ';' "$out/cli.txt") - 1)) lines, shell $(wc -l <"$out/shell.txt") lines"
echo "sqlite3 shell: ${t_shell} s (best of $runs)"
echo "davkovna-cli export-faktur: ${t_cli} s (best of $runs)"
awk -v a="$t_cli" -v b="$t_shell" 'BEGIN { printf "ratio program / shell: %.2f (bound 1.0)\n", a / b }'

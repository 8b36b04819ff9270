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

# Warm the page cache for both sides alike.
cat "$table" >/dev/null
t_shell=$(seconds run_shell)
t_cli=$(seconds run_cli)
echo "rows: program $(($(grep -c ';' "$out/cli.txt") - 1)) lines, shell $(wc -l <"$out/shell.txt") lines"
echo "sqlite3 shell: ${t_shell} s"
echo "davkovna-cli export-faktur: ${t_cli} s"
awk -v a="$t_cli" -v b="$t_shell" 'BEGIN { printf "ratio program / shell: %.2f (bound 1.0)\n", a / b }'

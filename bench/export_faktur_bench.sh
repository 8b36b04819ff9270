#!/usr/bin/env bash
# Export of issued invoices through the command-line front end into a file, measured in the same
# run against two references that write the same 19 columns in the same order with two-decimal
# money: the sqlite3 shell, and a tight C++ loop over SQLite (bench_export_reference).
#   bench/export_faktur_bench.sh [TREE] [AGENDA] [YEAR]   (default: the 1,000,000-invoice tree)
# The sides take turns, EXPORT_BENCH_RUNS runs each (default 5); each side's figure is the median
# of its wall times and of its CPU times (user + system), so that a busy moment of the machine
# does not decide. Prints the times, the line counts and the ratios program / shell (goal 0.5)
# and program / tight loop (goal 1.5), each marked OK or OVER by CPU time. EXPORT_BENCH_CLI names another davkovna-cli to measure
# (an older build, say).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-/work/benchdata/demo-1m}
agenda=${2:-NOVAK}
year=${3:-2026}
bin=$root/build/bin
table=$tree/Agenda.$agenda/Rok.$year/VFaktury.dat
runs=${EXPORT_BENCH_RUNS:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

money=""
for f in KUhradeSDP Proplatit Zaklad_0 Zaklad_1 DPH_1 DPH_2 Zaklad_2 DPH_3 Zaklad_3 DPH_4 \
         Zaklad_4 DPH_5 Zaklad_5 DPH_6 Zaklad_6 PriUhrZbyv; do
  money="$money||';'||printf('%.2f',\"$f\")"
done
query="SELECT \"Doklad\"$money||';'||\"O_NazevOb\"||';'||\"UDoklad\" FROM \"data\" WHERE NOT \"FlagDel\" ORDER BY rowid"

cli=${EXPORT_BENCH_CLI:-$bin/davkovna-cli}
run_program() { LC_ALL=C "$cli" --root "$tree" --agenda "$agenda" --year "$year" export-faktur >"$out/program.txt"; }
run_shell() { sqlite3 -readonly "$table" "$query" >"$out/shell.txt"; }
run_tight() { "$bin/bench_export_reference" "$table" >"$out/tight.txt"; }

# Runs a side once; prints "wall cpu" in seconds.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$1" 2>"$out/stderr"; } 2>"$out/time" || { cat "$out/stderr" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$out/time"
}
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A walls cpus wall cpu
sides="shell tight program"
cat "$table" >/dev/null  # the page cache, warm for every side alike
# The load beside the run, at its start and at its end: CPU times of a busy machine run higher.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= runs; i++)); do
  line="run $i:"
  for side in $sides; do
    read -r w c < <(measure "run_$side")
    walls[$side]="${walls[$side]:-} $w"
    cpus[$side]="${cpus[$side]:-} $c"
    line="$line $side ${w} s (cpu ${c} s);"
  done
  echo "$line"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
for side in $sides; do
  # shellcheck disable=SC2086 # the lists are numbers separated by blanks
  wall[$side]=$(median ${walls[$side]})
  # shellcheck disable=SC2086
  cpu[$side]=$(median ${cpus[$side]})
done

# The program's lines are the tight loop's lines, after its header and before its summary.
grep -v -e '^$' -e '^Doklad;' -e '^Nalezeno: ' "$out/program.txt" >"$out/program-lines.txt"
if cmp -s "$out/program-lines.txt" "$out/tight.txt"; then same="same lines"; else same="LINES DIFFER"; fi
echo "lines: program $(wc -l <"$out/program-lines.txt") + header and summary, shell $(wc -l <"$out/shell.txt"), tight loop $(wc -l <"$out/tight.txt") ($same as the program)"
for side in $sides; do
  printf '%-8s median wall %6.2f s   median cpu %6.2f s\n' "$side" "${wall[$side]}" "${cpu[$side]}"
done
# The goals hold for processor time, which the other programs on a shared machine disturb less.
awk -v p="${wall[program]}" -v s="${wall[shell]}" -v t="${wall[tight]}" \
    -v pc="${cpu[program]}" -v sc="${cpu[shell]}" -v tc="${cpu[tight]}" 'BEGIN {
  verdict = "within bounds"
  mark = pc / sc <= 0.5 ? "OK" : "OVER"; if (mark == "OVER") verdict = "OUT OF BOUNDS"
  printf "ratio program / shell:      wall %.2f, cpu %.2f (goal 0.5) %s\n", p / s, pc / sc, mark
  mark = pc / tc <= 1.5 ? "OK" : "OVER"; if (mark == "OVER") verdict = "OUT OF BOUNDS"
  printf "ratio program / tight loop: wall %.2f, cpu %.2f (goal 1.5) %s\n", p / t, pc / tc, mark
  print verdict
}'

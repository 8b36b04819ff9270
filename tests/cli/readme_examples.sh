#!/bin/bash
# Every command line of the README's shell examples, run on a demo tree as shown: each must end
# with status 0. The data paths of the examples (/data/money, /path/to/money, /tmp/demo, DIR)
# stand for folders of the test, the files they read (cisla.txt, sklady.csv) are made from the
# demo, and a demo of 100,000 invoices is made with 20 to keep the test short.
# Usage: readme_examples.sh PATH-TO-davkovna-cli README.md
set -u
program=$1
readme=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
"$program" demo "$dir/data" --invoices 300 >/dev/null || exit 1
printf '[Money]\nRootDirectory=%s\nAgenda=NOVAK\nRok=2026\n' "$dir/data" >davkovna.ini
"$program" -I:davkovna.ini export-faktur --prefix-allow FV2026 | cut -d';' -f1 | sed -n '2,4p' >cisla.txt
printf 'Číslo;Název\n2;Sklad stavebnin Modřice\n' >sklady.csv

run() { "$program" -I:"$dir/davkovna.ini" "$@"; }

failed=0
count=0
while IFS= read -r line; do
    command=${line%%#*}
    command=${command%"${command##*[![:space:]]}"}
    command=${command#build/bin/}
    command=${command/#davkovna-cli /run }
    command=${command//\/data\/money/$dir/data}
    command=${command//\/path\/to\/money/$dir/data}
    command=${command//\/tmp\/demo/$dir/demo$count}
    command=${command//demo DIR/demo $dir/dir$count}
    command=${command//--invoices 100000/--invoices 20}
    count=$((count + 1))
    if ! (eval "$command") >/dev/null 2>"$dir/err"; then
        echo "FAIL: $line" >&2
        cat "$dir/err" >&2
        failed=1
    fi
done < <(awk '/^```sh/ {inside = 1; next} /^```/ {inside = 0} inside && /^(build\/bin\/)?davkovna-cli /' "$readme")
[ "$count" -gt 10 ] || { echo "FAIL: only $count examples found" >&2; failed=1; }
echo "$count examples"
exit $failed

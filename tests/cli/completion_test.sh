#!/bin/bash
# The bash completion of davkovna-cli, driven as bash drives it: COMP_WORDS split at blanks and
# at the characters of COMP_WORDBREAKS as bash sets it, COMP_LINE and COMP_POINT, then the
# completion function; what it offers is checked.
# Usage: completion_test.sh PATH-TO-davkovna-cli COMPLETION-FILE
set -u
program=$1
source "$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$program" demo "$dir/data" --invoices 5 >/dev/null || exit 1
printf '[Money]\nRootDirectory=%s\nAgenda=NOVAK\nRok=2026\n' "$dir/data" >"$dir/w.ini"
cd "$dir" || exit 1
# The program as the first word, so that the completion runs this build's program.
ln -s "$program" davkovna-cli
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'

# Splits the line as bash does for COMP_WORDS: at blanks, and each run of break characters
# (other than blanks) a word of its own.
split() {
    local line=$1 word="" c i breaks=${COMP_WORDBREAKS//[[:space:]]/}
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $c == [[:space:]] ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=""
        elif [[ $breaks == *"$c"* ]]; then
            [[ -n $word && $word != [$breaks]* ]] && { COMP_WORDS+=("$word"); word=""; }
            word+=$c
        else
            [[ -n $word && $word == [$breaks]* ]] && { COMP_WORDS+=("$word"); word=""; }
            word+=$c
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

failed=0
# expect LINE WORD...: each WORD is among the replies.
expect() {
    local line=$1
    shift
    COMP_LINE=$line
    COMP_POINT=${#line}
    split "$line"
    COMPREPLY=()
    _davkovna_cli
    local want
    for want in "$@"; do
        if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$want"; then
            echo "FAIL: '$line' offers '${COMPREPLY[*]}', not '$want'" >&2
            failed=1
        fi
    done
}

expect "./davkovna-cli -I:w.ini expo" export-faktur
expect "./davkovna-cli /I:w.ini table du" dump
expect "./davkovna-cli --progr" --progress
expect "./davkovna-cli -I:w.ini --agenda " NOVAK JASMIN PEKARNA
expect "./davkovna-cli -I:w.ini --agenda JASMIN --year " 25 26
expect "./davkovna-cli --root data --agenda NO" NOVAK
expect "./davkovna-cli -I:w." w.ini
expect "./davkovna-cli -I:w.ini export-faktur --pa" --paid
expect "./davkovna-cli export-faktur --paid " yes no any
expect "./davkovna-cli -I:w.ini zaokrouhleni-faktur --cha" --changes
expect "./davkovna-cli zaokrouhleni-faktur --changes w." w.ini
expect "./davkovna-cli -I:w.ini undo --sh" --show
exit $failed

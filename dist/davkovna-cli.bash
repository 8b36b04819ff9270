# bash completion for davkovna-cli: the commands and the options of each, read from the
# program's own help, so that the completion always knows what the installed program does; the
# agenda and year keys read from the data the command line (or the settings file) names.

_davkovna_cli_commands() {
    # The command lines of the help: two blanks, then the command's words in lower case.
    "$1" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\( [a-z][a-z-]*\)\{0,1\}\)\( .*\)\{0,1\}$/\1/p' |
        sed 's/ [A-Z[].*//; s/ --.*//'
}

_davkovna_cli() {
    # The line is split at blanks only: bash's own split also breaks at ':' and '=' (so -I:w.ini
    # would be three words), which is not how the program reads its arguments.
    local line
    if [[ -n ${COMP_LINE+set} ]]; then
        line=${COMP_LINE:0:COMP_POINT}
    else
        line="${COMP_WORDS[*]:0:COMP_CWORD+1}"
    fi
    local parts=()
    read -r -a parts <<<"$line"
    local cur=""
    if [[ -n $line && $line != *[[:space:]] ]]; then
        cur=${parts[${#parts[@]}-1]}
        unset 'parts[${#parts[@]}-1]'
    fi
    local program=${parts[0]:-davkovna-cli}
    local prev=${parts[${#parts[@]}-1]-}

    # What the data options given so far say, for the agenda and year keys.
    local i word words=() location=()
    for ((i = 1; i < ${#parts[@]}; i++)); do
        word=${parts[i]}
        case $word in
            --root|--agenda|--year)
                location+=("$word" "${parts[i+1]-}")
                ((i++)) ;;
            -I:*|/I:*|-i:*|/i:*) location+=("$word") ;;
            -*) ;;
            *) words+=("$word") ;;
        esac
    done

    local replies=()
    case $prev in
        --list|--output|--changes) replies=($(compgen -f -- "$cur")) ;;
        --root) replies=($(compgen -d -- "$cur")) ;;
        --paid) replies=($(compgen -W "yes no any" -- "$cur")) ;;
        --decimal) replies=($(compgen -W ", ." -- "$cur")) ;;
        --agenda)
            replies=($(compgen -W "$("$program" "${location[@]}" agendas 2>/dev/null | cut -d= -f1)" -- "$cur")) ;;
        --year)
            replies=($(compgen -W "$("$program" "${location[@]}" years 2>/dev/null | cut -d= -f1)" -- "$cur")) ;;
    esac
    if [[ ${#replies[@]} -eq 0 ]]; then
        case $prev in
            --list|--output|--changes|--root|--paid|--decimal|--agenda|--year) ;;
            *) _davkovna_cli_words ;;
        esac
    fi

    # Bash replaces only its own last word (after the last ':' or '='): the part of `cur` before
    # it comes off every reply.
    local own=${COMP_WORDS[COMP_CWORD]-}
    [[ $own == [:=] ]] && own=""
    local cut=$((${#cur} - ${#own}))
    COMPREPLY=()
    for word in "${replies[@]}"; do
        COMPREPLY+=("${word:cut}")
    done
}

# The command words, or an option of the command, or a file: the part of _davkovna_cli that
# knows the commands (it shares the caller's variables).
_davkovna_cli_words() {
    if [[ $cur == -I:* || $cur == /I:* ]]; then
        replies=($(compgen -f -P "${cur:0:3}" -- "${cur:3}"))
        return
    fi
    local commands
    commands=$(_davkovna_cli_commands "$program")
    local globals="--help --version --progress --root --agenda --year"
    if [[ ${#words[@]} -eq 0 ]]; then
        replies=($(compgen -W "$(printf '%s\n' "$commands" | cut -d' ' -f1 | sort -u) $globals" -- "$cur"))
        return
    fi
    if [[ ${#words[@]} -eq 1 && $cur != -* ]]; then
        local second
        second=$(printf '%s\n' "$commands" | sed -n "s/^${words[0]} \([a-z-]*\)$/\1/p" | sort)
        if [[ -n $second ]]; then
            replies=($(compgen -W "$second" -- "$cur"))
            return
        fi
    fi
    if [[ $cur == -* ]]; then
        local options
        options=$("$program" "${words[@]:0:2}" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        replies=($(compgen -W "$options $globals" -- "$cur"))
        return
    fi
    replies=($(compgen -f -- "$cur"))
}

complete -F _davkovna_cli davkovna-cli

# bash completion for davkovna-cli: the commands and the options of each, read from the
# program's own help, so that the completion always knows what the installed program does.

_davkovna_cli_commands() {
    # The command lines of the help: two blanks, then the command's words in lower case.
    "$1" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\( [a-z][a-z-]*\)\{0,1\}\)\( .*\)\{0,1\}$/\1/p' |
        sed 's/ [A-Z[].*//; s/ --.*//'
}

_davkovna_cli() {
    local cur prev program=${COMP_WORDS[0]}
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
        --list|--output|-I:*|/I:*) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --root) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --paid) COMPREPLY=($(compgen -W "yes no any" -- "$cur")); return ;;
        --decimal) COMPREPLY=($(compgen -W ", ." -- "$cur")); return ;;
    esac
    if [[ $cur == -I:* ]]; then
        COMPREPLY=($(compgen -f -P -I: -- "${cur#-I:}"))
        return
    fi

    # The command given so far: the words that are neither options nor their values.
    local i word words=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --root|--agenda|--year) ((i++)) ;;
            -*|/I:*) ;;
            *) words+=("$word") ;;
        esac
    done

    local commands
    commands=$(_davkovna_cli_commands "$program")
    if [[ ${#words[@]} -eq 0 ]]; then
        COMPREPLY=($(compgen -W "$(printf '%s\n' "$commands" | cut -d' ' -f1 | sort -u) --help --version --root --agenda --year" -- "$cur"))
        return
    fi
    if [[ ${#words[@]} -eq 1 && $cur != -* ]]; then
        local second
        second=$(printf '%s\n' "$commands" | sed -n "s/^${words[0]} \([a-z-]*\)$/\1/p" | sort)
        if [[ -n $second ]]; then
            COMPREPLY=($(compgen -W "$second" -- "$cur"))
            return
        fi
    fi
    if [[ $cur == -* ]]; then
        local options
        options=$("$program" "${words[@]:0:2}" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options --root --agenda --year" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _davkovna_cli davkovna-cli

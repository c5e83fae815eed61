# bash completion for vorda-watch: its options, file names after the options that take a file,
# folders after --agents.
_vorda_watch() {
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    # After a program, -m MODULE or --, the words are the program's own.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${COMP_WORDS[i]}" in
            --events|--replay|--save-events|--report-json|--baseline|--fail-if|--python|--speed|--at|--dump-screens)
                ((i++)) ;;
            --compare) ((i += 2)) ;;
            --agents) [[ ${COMP_WORDS[i+1]} != -* ]] && ((i++)) ;;
            --|-m) return 0 ;;
            -*) ;;
            *) compopt -o default 2>/dev/null; COMPREPLY=(); return 0 ;;
        esac
    done
    # --compare takes two files, BASE and HEAD.
    if [[ $COMP_CWORD -ge 3 && ${COMP_WORDS[COMP_CWORD-2]} == --compare ]]; then
        prev=--compare
    fi
    case "$prev" in
        --events|--replay|--save-events|--report-json|--baseline|--compare|--python)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0 ;;
        --agents)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return 0 ;;
        --speed|--at|--dump-screens|--fail-if)
            return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--agents --events --replay --speed --capture --save-events --python --plain
                                  --no-mouse --report-json --compare --baseline --fail-if -m -- -h --help
                                  -V --version" -- "$cur"))
        return 0
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _vorda_watch vorda-watch

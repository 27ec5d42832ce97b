# bash completion for halvx: sub-commands, options, listed values and setting names.
# Written by tools/halvx/man/gen_completion.py from halvx --help; do not edit by hand.

# Setting names, or the words a setting takes (its VALUES column of `halvx set --list`).
_halvx_settings() {
    "${COMP_WORDS[0]}" set --list 2>/dev/null | awk 'NR > 1 { print $1 }'
}
_halvx_setting_values() {
    "${COMP_WORDS[0]}" set --list 2>/dev/null | awk -v name="$1" \
        'NR > 1 && $1 == name { for (i = 2; i <= NF; i++) if ($i ~ /\|/) { gsub(/\|/, " ", $i); print $i; break } }'
}

_halvx() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local path="" word i args=0
    # The command path so far; options and their values are skipped, other words are arguments.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case "$word" in
            --add|--bind|--csv|--description|--driver-setup|--duration|--interval|--max-current|--max-ocp|--max-ovp|--max-voltage|--method|--metrics|--options|--output-allowed|--period|--pick|--ramp-rate|--rate|--repeat|--resource|--safe-rate|--safe-state|--serve|--session|--svg|--timeout|--title|-d|-i|-n|-o|-r|-t) i=$((i + 1)); continue ;;
            -*) continue ;;
        esac
        case "$path/$word" in
            "/identity") path="identity" ;;
            "/get") path="get" ;;
            "/set") path="set" ;;
            "/measure") path="measure" ;;
            "/memory") path="memory" ;;
            "/status") path="status" ;;
            "/protection") path="protection" ;;
            "/trigger") path="trigger" ;;
            "/raw") path="raw" ;;
            "/errors") path="errors" ;;
            "/shell") path="shell" ;;
            "/reset") path="reset" ;;
            "/self-test") path="self-test" ;;
            "/monitor") path="monitor" ;;
            "/wait") path="wait" ;;
            "/ramp") path="ramp" ;;
            "/sequence") path="sequence" ;;
            "/config") path="config" ;;
            "/discover") path="discover" ;;
            "/register") path="register" ;;
            "/unregister") path="unregister" ;;
            "memory/save") path="memory/save" ;;
            "memory/recall") path="memory/recall" ;;
            "memory/preview") path="memory/preview" ;;
            "protection/clear") path="protection/clear" ;;
            "trigger/initiate") path="trigger/initiate" ;;
            "trigger/send") path="trigger/send" ;;
            "trigger/abort") path="trigger/abort" ;;
            "raw/write") path="raw/write" ;;
            "raw/query") path="raw/query" ;;
            "raw/read") path="raw/read" ;;
            "wait/srq") path="wait/srq" ;;
            "wait/opc") path="wait/opc" ;;
            "sequence/run") path="sequence/run" ;;
            "config/list") path="config/list" ;;
            "config/show") path="config/show" ;;
            "config/add") path="config/add" ;;
            "config/remove") path="config/remove" ;;
            "config/envelope") path="config/envelope" ;;
            *) args=$((args + 1)) ;;
        esac
    done
    case "$prev" in
        --add) COMPREPLY=(); return ;;
        --bind) COMPREPLY=(); return ;;
        --csv) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --description) COMPREPLY=(); return ;;
        --driver-setup) COMPREPLY=(); return ;;
        --duration) COMPREPLY=(); return ;;
        --interval) COMPREPLY=(); return ;;
        --max-current) COMPREPLY=(); return ;;
        --max-ocp) COMPREPLY=(); return ;;
        --max-ovp) COMPREPLY=(); return ;;
        --max-voltage) COMPREPLY=(); return ;;
        --method) COMPREPLY=($(compgen -W "vxi11 mdns all" -- "$cur")); return ;;
        --metrics) COMPREPLY=(); return ;;
        --options) COMPREPLY=(); return ;;
        --output-allowed) COMPREPLY=(); return ;;
        --period) COMPREPLY=(); return ;;
        --pick) COMPREPLY=(); return ;;
        --ramp-rate) COMPREPLY=(); return ;;
        --rate) COMPREPLY=(); return ;;
        --repeat) COMPREPLY=(); return ;;
        --resource) COMPREPLY=(); return ;;
        --safe-rate) COMPREPLY=(); return ;;
        --safe-state) COMPREPLY=(); return ;;
        --serve) COMPREPLY=(); return ;;
        --session) COMPREPLY=(); return ;;
        --svg) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --timeout) COMPREPLY=(); return ;;
        --title) COMPREPLY=(); return ;;
        -d) COMPREPLY=(); return ;;
        -i) COMPREPLY=(); return ;;
        -n) COMPREPLY=(); return ;;
        -o) COMPREPLY=(); return ;;
        -r) COMPREPLY=(); return ;;
        -t) COMPREPLY=(); return ;;
    esac
    if [[ "$cur" == -* ]]; then
        case "$path" in
            "") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose --version -h -j -o -r -s -t -v" -- "$cur")) ;;
            "identity") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "get") COMPREPLY=($(compgen -W "--all --help --help-all --id-query --json --list --options --reset --resource --simulate --timeout --verbose -a -h -j -l -o -r -s -t -v" -- "$cur")) ;;
            "set") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --list --options --reset --resource --simulate --timeout --verbose -h -j -l -o -r -s -t -v" -- "$cur")) ;;
            "measure") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "memory") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "memory/save") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "memory/recall") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "memory/preview") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "status") COMPREPLY=($(compgen -W "--clear --help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "protection") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "protection/clear") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "trigger") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "trigger/initiate") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "trigger/send") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "trigger/abort") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "raw") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "raw/write") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "raw/query") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "raw/read") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "errors") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "shell") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "reset") COMPREPLY=($(compgen -W "--defaults --help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "self-test") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "monitor") COMPREPLY=($(compgen -W "--bind --csv --duration --events --help --help-all --id-query --interval --json --live --metrics --options --reset --resource --serve --simulate --svg --timeout --title --verbose -d -h -i -j -o -r -s -t -v" -- "$cur")) ;;
            "wait") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "wait/srq") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "wait/opc") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "ramp") COMPREPLY=($(compgen -W "--current --help --help-all --id-query --json --options --period --rate --reset --resource --safe-rate --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "sequence") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "sequence/run") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --period --repeat --reset --resource --safe-rate --simulate --timeout --verbose -h -j -n -o -r -s -t -v" -- "$cur")) ;;
            "config") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "config/list") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "config/show") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "config/add") COMPREPLY=($(compgen -W "--description --driver-setup --help --help-all --id-query --json --options --reset --resource --session --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "config/remove") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --keep-session --options --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "config/envelope") COMPREPLY=($(compgen -W "--clear --help --help-all --id-query --json --max-current --max-ocp --max-ovp --max-voltage --options --output-allowed --ramp-rate --reset --resource --safe-state --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "discover") COMPREPLY=($(compgen -W "--add --description --help --help-all --id-query --json --loopback --method --options --pick --reset --resource --simulate --timeout --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "register") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --user --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
            "unregister") COMPREPLY=($(compgen -W "--help --help-all --id-query --json --options --reset --resource --simulate --timeout --user --verbose -h -j -o -r -s -t -v" -- "$cur")) ;;
        esac
        return
    fi
    case "$path" in
        "") COMPREPLY=($(compgen -W "identity get set measure memory status protection trigger raw errors shell reset self-test monitor wait ramp sequence config discover register unregister" -- "$cur")) ;;
        "get") COMPREPLY=($(compgen -W "$(_halvx_settings)" -- "$cur")) ;;
        "set")
            if ((args % 2 == 0)); then
                COMPREPLY=($(compgen -W "$(_halvx_settings)" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "$(_halvx_setting_values "$prev")" -- "$cur"))
            fi ;;
        "measure") ((args == 0)) && COMPREPLY=($(compgen -W "voltage current both" -- "$cur")) ;;
        "memory") COMPREPLY=($(compgen -W "save recall preview" -- "$cur")) ;;
        "memory/save") ((args == 0)) && COMPREPLY=($(compgen -W "1 2 3" -- "$cur")) ;;
        "memory/recall") ((args == 0)) && COMPREPLY=($(compgen -W "1 2 3" -- "$cur")) ;;
        "memory/preview") ((args == 0)) && COMPREPLY=($(compgen -W "1 2 3" -- "$cur")) ;;
        "protection") COMPREPLY=($(compgen -W "clear" -- "$cur")) ;;
        "trigger") COMPREPLY=($(compgen -W "initiate send abort" -- "$cur")) ;;
        "raw") COMPREPLY=($(compgen -W "write query read" -- "$cur")) ;;
        "wait") COMPREPLY=($(compgen -W "srq opc" -- "$cur")) ;;
        "sequence") COMPREPLY=($(compgen -W "run" -- "$cur")) ;;
        "config") COMPREPLY=($(compgen -W "list show add remove envelope" -- "$cur")) ;;
    esac
}
complete -F _halvx halvx

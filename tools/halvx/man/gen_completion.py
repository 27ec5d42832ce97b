#!/usr/bin/env python3
"""Writes halvx's bash completion from its --help texts: sub-commands, options, the values an
argument lists, and (asked of halvx when completing) the setting names and their values.

    gen_completion.py PROGRAM [OUTPUT]

tools/halvx/completion/halvx.bash is this script's output, kept in the tree so that an
installation needs no Python; the CLI tests check that it still matches the program.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import help_tree  # noqa: E402

# Options whose value is a file to write.
FILE_OPTIONS = {"--csv", "--svg"}
# Positionals that name settings (get) or pairs of a name and a value (set).
SETTING_POSITIONALS = {("get",): "names", ("set",): "pairs"}

HEAD = """\
# bash completion for halvx: sub-commands, options, listed values and setting names.
# Written by tools/halvx/man/gen_completion.py from halvx --help; do not edit by hand.

# Setting names, or the words a setting takes (its VALUES column of `halvx set --list`).
_halvx_settings() {
    "${COMP_WORDS[0]}" set --list 2>/dev/null | awk 'NR > 1 { print $1 }'
}
_halvx_setting_values() {
    "${COMP_WORDS[0]}" set --list 2>/dev/null | awk -v name="$1" \\
        'NR > 1 && $1 == name { for (i = 2; i <= NF; i++) if ($i ~ /\\|/) { gsub(/\\|/, " ", $i); print $i; break } }'
}

_halvx() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local path="" word i args=0
    # The command path so far; options and their values are skipped, other words are arguments.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case "$word" in
"""

MIDDLE = """\
            -*) continue ;;
        esac
        case "$path/$word" in
"""

TAIL = """\
            *) args=$((args + 1)) ;;
        esac
    done
    case "$prev" in
"""


def collect(help, path, commands, value_options):
    options = []
    for section in help.sections:
        if section.title in ("Options", "Global options") or (section.title and section.entries and section.entries[0].names):
            for entry in section.entries:
                options.extend(entry.names)
                if entry.takes_value:
                    for name in entry.names:
                        value_options[name] = entry
    positionals = []
    for section in help.sections:
        if section.title == "Positionals":
            positionals.extend(section.entries)
    commands.append((path, [n for n, _ in help.subcommands], options, positionals))
    for name, sub in help.subcommands:
        collect(sub, path + (name,), commands, value_options)


def quote(words):
    return " ".join(words)


def render(tree):
    commands, value_options = [], {}
    collect(tree, (), commands, value_options)
    globals_ = [n for s in tree.sections if s.title == "Global options" for e in s.entries for n in e.names]
    out = [HEAD]
    takes = sorted(value_options)
    out.append("            %s) i=$((i + 1)); continue ;;\n" % "|".join(takes))
    out.append(MIDDLE)
    for path, subs, _, _ in commands:
        for sub in subs:
            out.append('            "%s/%s") path="%s" ;;\n' % ("/".join(path), sub, "/".join(path + (sub,))))
    out.append(TAIL)
    # Values of the options that take one.
    for name in takes:
        entry = value_options[name]
        if name in FILE_OPTIONS:
            out.append('        %s) COMPREPLY=($(compgen -f -- "$cur")); return ;;\n' % name)
        elif entry.choices():
            out.append('        %s) COMPREPLY=($(compgen -W "%s" -- "$cur")); return ;;\n' % (name, quote(entry.choices())))
        else:
            out.append("        %s) COMPREPLY=(); return ;;\n" % name)
    out.append("    esac\n")
    out.append('    if [[ "$cur" == -* ]]; then\n        case "$path" in\n')
    for path, _, options, _ in commands:
        shown = options if not path else options + globals_
        out.append('            "%s") COMPREPLY=($(compgen -W "%s" -- "$cur")) ;;\n' % ("/".join(path), quote(sorted(set(shown)))))
    out.append("        esac\n        return\n    fi\n")
    out.append('    case "$path" in\n')
    for path, subs, _, positionals in commands:
        key = "/".join(path)
        if subs:
            out.append('        "%s") COMPREPLY=($(compgen -W "%s" -- "$cur")) ;;\n' % (key, quote(subs)))
        elif path in SETTING_POSITIONALS:
            if SETTING_POSITIONALS[path] == "pairs":
                out.append('        "%s")\n' % key)
                out.append("            if ((args % 2 == 0)); then\n")
                out.append('                COMPREPLY=($(compgen -W "$(_halvx_settings)" -- "$cur"))\n')
                out.append("            else\n")
                out.append('                COMPREPLY=($(compgen -W "$(_halvx_setting_values "$prev")" -- "$cur"))\n')
                out.append("            fi ;;\n")
            else:
                out.append('        "%s") COMPREPLY=($(compgen -W "$(_halvx_settings)" -- "$cur")) ;;\n' % key)
        else:
            choices = [c for p in positionals[:1] for c in p.choices()]
            if choices:
                out.append('        "%s") ((args == 0)) && COMPREPLY=($(compgen -W "%s" -- "$cur")) ;;\n' % (key, quote(choices)))
    out.append("    esac\n}\ncomplete -F _halvx halvx\n")
    return "".join(out)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    text = render(help_tree.read_tree(sys.argv[1], "halvx"))
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()

"""A program's --help text read into a tree, the one source the manual pages and the bash
completion are made from. It reads both layouts in use: halvx's (CLI11: "Options:" headers,
"-r,--resource TEXT" entries, sub-commands with help of their own) and halvx-sim's (GNU style:
"-m, --model=NAME" entries under group headers).

A help text is a description, a usage line and sections. A section is a header line ("Options:")
followed by entries, each an indented term and its description (the description may start on the
next line, indented further, and go on over several lines); or a paragraph of free text.
"""
import os
import re
import subprocess

# The option names and argument an entry starts with: "-r,--resource TEXT", "-m, --model=NAME", "--vxi11[=PORT]".
_NAME = re.compile(r"(--?[A-Za-z0-9][\w-]*)(\[?=[^\s,\]]*\]?)?(?:,\s*)?")
# CLI11's positional and option arguments: "TEXT:{voltage,current,both}", "INT:INT in [1 - 3]".
_CHOICES = re.compile(r"\{([^}]*)\}")
_RANGE = re.compile(r"INT in \[(-?\d+) - (-?\d+)\]")


class Entry:
    def __init__(self, term, description):
        self.term = term
        self.description = description
        self.names, self.argument, leftover = _split_names(term)
        if leftover:  # GNU style with a long option: one blank before its description
            self.description = (leftover + " " + description).strip()

    @property
    def takes_value(self):
        return bool(self.names) and bool(self.argument)

    def choices(self):
        """The values a positional or option accepts, when its help names them."""
        match = _CHOICES.search(self.argument or self.term)
        if match:
            return [c.strip() for c in match.group(1).split(",") if c.strip()]
        match = _RANGE.search(self.argument or self.term)
        if match and int(match.group(2)) - int(match.group(1)) < 32:
            return [str(n) for n in range(int(match.group(1)), int(match.group(2)) + 1)]
        return []


class Section:
    def __init__(self, title):
        self.title = title  # None for a paragraph of free text
        self.entries = []
        self.lines = []  # a paragraph's lines, as written


class Help:
    def __init__(self):
        self.description = []  # lines
        self.usage = ""  # after "Usage: <program>"
        self.sections = []
        self.subcommands = []  # (name, Help), in the order of the help

    def section(self, title):
        for s in self.sections:
            if s.title == title:
                return s
        return None


def _split_names(term):
    """The option names a term starts with, the argument after them ("" for a flag) and what
    follows a glued argument ("--delay=MS delay ..."); no names for a positional or a
    sub-command."""
    names, rest = [], term
    while True:
        match = _NAME.match(rest)
        if not match:
            break
        names.append(match.group(1))
        rest = rest[match.end():]
        if match.group(2):  # "--model=NAME": the argument is glued on
            return names, match.group(2), rest.strip()
        if not match.group(0).rstrip().endswith(","):
            break
    return names, rest.strip(), ""


def _indent(line):
    return len(line) - len(line.lstrip(" "))


def parse(text, program):
    """The Help of one text; program is the path the usage line names."""
    help = Help()
    lines = text.splitlines()
    i = 0
    # Description lines come before the usage line (CLI11) or after it (GNU style).
    while i < len(lines) and not lines[i].startswith("Usage:"):
        if lines[i].strip():
            help.description.append(lines[i].rstrip())
        i += 1
    if i < len(lines):
        usage = lines[i][len("Usage:"):].strip()
        for shown in (program, os.path.basename(program)):  # the path run, or the program's own name
            if usage.startswith(shown + " "):
                usage = usage[len(shown):].strip()
                break
        help.usage = usage
        i += 1
    current = None
    before_sections = True
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line:
            current = None
            continue
        indent = _indent(line)
        if indent == 0 and line.endswith(":") and i < len(lines) and _indent(lines[i]) > 0 and lines[i].strip():
            current = Section(line[:-1])
            help.sections.append(current)
            before_sections = False
            continue
        if current is not None and current.title is not None:
            stripped = line.strip()
            # An entry starts at the section's indent, or is an option whatever its indent (GNU
            # style indents long-only options further); anything else continues a description.
            if indent == 2 or stripped.startswith("-") or not current.entries:
                parts = re.split(r"\s{2,}", stripped, maxsplit=1)
                current.entries.append(Entry(parts[0], parts[1] if len(parts) > 1 else ""))
            else:
                entry = current.entries[-1]
                entry.description = (entry.description + " " + stripped).strip()
            continue
        # Free text: the description (before any section, GNU style) or a paragraph.
        if before_sections and not help.sections and indent == 0:
            help.description.append(line)
            continue
        if current is None:
            current = Section(None)
            help.sections.append(current)
        current.lines.append(line)
    return help


def run_help(command, env=None):
    full_env = dict(os.environ)
    full_env.pop("HALVX_RESOURCE", None)
    # A sanitized build must not fail the documentation over a leak report at exit.
    full_env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    full_env.update(env or {})
    result = subprocess.run(command, capture_output=True, text=True, env=full_env, timeout=60)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), result.returncode, result.stderr))
    return result.stdout


def read_tree(program, name):
    """The Help of program, and of each of its sub-commands, recursively."""

    def read(path):
        help = parse(run_help([program, *path, "--help"]), program)
        commands = help.section("Subcommands")
        if commands:
            for entry in commands.entries:
                help.subcommands.append((entry.term, read(path + [entry.term])))
        return help

    tree = read([])
    tree.name = name
    tree.version_line = run_help([program, "--version"]).splitlines()[0].strip()
    return tree

#!/usr/bin/env python3
"""Writes a program's manual page (roff, section 1) from its --help texts, so that the page and
the help never disagree.

    gen_man.py PROGRAM NAME OUTPUT

The description becomes DESCRIPTION, the option groups OPTIONS, each sub-command (with its own
sub-commands) a part of COMMANDS, and the sections "Environment" and "Exit status" their own.
SOURCE_DATE_EPOCH, when set, dates the page (reproducible builds); otherwise today does.
"""
import datetime
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import help_tree  # noqa: E402

# Sections of a help text with a section of the page of their own; every other titled section is
# a group of options.
OWN_SECTIONS = {"Environment": "ENVIRONMENT", "Exit status": "EXIT STATUS", "Files": "FILES"}
# What every sub-command's help repeats: shown once, at the top.
REPEATED = {"Global options"}
HELP_OPTIONS = {"-h", "--help", "--help-all"}


def text(s):
    """Prose for roff: backslashes kept, no line starting a request."""
    s = s.replace("\\", "\\e")
    return "\\&" + s if s[:1] in (".", "'") else s


def code(s):
    """A name or command for roff: its minus signs are minus signs (so it can be copied)."""
    return text(s).replace("-", "\\-")


def term(entry):
    """An entry's term: option names bold, their argument italic."""
    if entry.names:
        shown = ", ".join("\\fB%s\\fR" % code(n) for n in entry.names)
        if entry.argument:
            glue = "" if entry.argument[:1] in ("=", "[") else " "
            shown += glue + "\\fI%s\\fR" % code(entry.argument)
        return shown
    first, _, rest = entry.term.partition(" ")
    return "\\fB%s\\fR" % code(first) + (" \\fI%s\\fR" % code(rest) if rest else "")


def entries(out, section, skip_help=False):
    for entry in section.entries:
        if skip_help and set(entry.names) & HELP_OPTIONS:
            continue
        out.append(".TP")
        out.append(term(entry))
        out.append(text(entry.description) if entry.description else "\\&")


def paragraph(out, lines):
    """Free text: lines indented in the help are kept as they are, the rest is filled."""
    out.append(".PP")
    for line in lines:
        if line.startswith(" "):
            out.extend([".nf", text(line.strip()), ".fi"])
        else:
            out.append(text(line))


def command(out, name, help):
    out.append('.SS "%s %s"' % (code(name), code(help.usage)))
    for line in help.description:
        out.append(text(line))
    for section in help.sections:
        if section.title in REPEATED or section.title == "Subcommands":
            continue
        if section.title is None:
            paragraph(out, section.lines)
        else:
            entries(out, section, skip_help=True)
    for _, sub_help in help.subcommands:
        command(out, name, sub_help)


def render(tree, date):
    name = tree.name
    version = tree.version_line.split(" ")[1] if " " in tree.version_line else tree.version_line
    description = " ".join(tree.description)
    # NAME: the first sentence, without a "name: " in front.
    summary = re.sub(r"^%s:\s*" % re.escape(name), "", description)
    summary = re.split(r"(?<=\.)\s", summary, maxsplit=1)[0].rstrip(".")
    summary = summary[:1].lower() + summary[1:]
    out = [
        '.TH "%s" "1" "%s" "%s %s" "User Commands"' % (name.upper(), date, name, version),
        ".ad l",  # ragged right: long resource names would stretch justified lines
        ".SH NAME",
        "%s \\- %s" % (code(name), text(summary)),
        ".SH SYNOPSIS",
        ".B %s" % code(name),
        code(tree.usage),
        ".SH DESCRIPTION",
    ]
    out.extend(text(line) for line in tree.description)
    for section in tree.sections:
        if section.title is None:
            paragraph(out, section.lines)
    options = [s for s in tree.sections if s.title and s.title not in OWN_SECTIONS and s.title != "Subcommands"]
    if options:
        out.append(".SH OPTIONS")
        for section in options:
            if len(options) > 1:
                out.append('.SS "%s"' % text(section.title))
            entries(out, section)
    if tree.subcommands:
        out.append(".SH COMMANDS")
        out.append("Global options may come before or after the command.")
        for _, sub_help in tree.subcommands:
            command(out, name, sub_help)
    for section in tree.sections:
        if section.title in OWN_SECTIONS:
            out.append(".SH %s" % OWN_SECTIONS[section.title])
            entries(out, section)
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, name, output = sys.argv[1:]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch else datetime.datetime.now()
    page = render(help_tree.read_tree(program, name), when.strftime("%Y-%m-%d"))
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output + ".tmp", "w") as f:
        f.write(page)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()

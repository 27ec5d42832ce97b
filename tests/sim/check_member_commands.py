#!/usr/bin/env python3
"""Fails when api/member_commands.h misses something the driver sends, so that the template walk
of sim_driver_templates_test covers all of it: every row of member_specs.h, every one-line member
definition of src/api (HX_PROPERTY_GET/PUT and HX_COMMAND_METHOD with its row), and every literal
in src/api and src/session that reads as an instrument command or query, or as a reply format (a
literal that starts with a directive), which must be one of the rows (member_specs.h, and the
session's own in session/session_commands.h) that the list is built from.

Usage: check_member_commands.py <source dir>
"""
import pathlib
import re
import sys

# C++ tokens that may hold quotes: comments, character literals, string literals.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|\'(?:[^\'\\\n]|\\.)*\'|"((?:[^"\\\n]|\\.)*)"', re.S)
PROPERTY = re.compile(
    r'^HX_PROPERTY_(?:GET|PUT)\(\w+, (\w+), (\w+), \w+, \w+, specs::(k\w+)\)$', re.M)
COMMAND = re.compile(r'^HX_COMMAND_METHOD\(\w+, (\w+), (\w+), specs::(k\w+)\)$', re.M)
SPEC_ROW = re.compile(r'(?:PropertySpec<\w+>|CommandSpec) (k\w+)')
DIRECTIVE = re.compile(r'%\{\w+\}s|%[-+ #0-9.]*[hlb]*[a-zA-Z]')


def string_literals(text):
    return [m.group(1) for m in TOKEN.finditer(text) if m.group(1) is not None]


def looks_like_command(literal):
    """Upper-case mnemonics with a header separator, a common-command star or a query mark."""
    bare = DIRECTIVE.sub('', literal)
    return (re.fullmatch(r'[*:]?[A-Z]{3,}[A-Z0-9:?;* ]*', bare) is not None
            and any(c in bare for c in ':*?'))


def main():
    root = pathlib.Path(sys.argv[1])
    api = root / 'src' / 'api'
    table_text = (api / 'member_commands.h').read_text()
    specs_text = (api / 'member_specs.h').read_text()
    row_literals = set(string_literals(specs_text))
    row_literals |= set(string_literals((root / 'src' / 'session' / 'session_commands.h').read_text()))
    problems = []

    specs = SPEC_ROW.findall(specs_text)
    for name in specs:
        if not re.search(rf'specs::{name}\b', table_text):
            problems.append(f'member_specs.h: the row {name} is not listed')

    definitions = 0
    for source in sorted(api.glob('*.cpp')):
        text = source.read_text()
        for itf, member, spec in PROPERTY.findall(text):
            definitions += 1
            if f'property("{itf}.{member}", specs::{spec})' not in table_text:
                problems.append(f'{source.name}: {itf}.{member} with {spec} is not listed')
        for itf, member, spec in COMMAND.findall(text):
            definitions += 1
            if f'command("{itf}.{member}", specs::{spec})' not in table_text:
                problems.append(f'{source.name}: {itf}.{member} sending {spec} is not listed')

    literals = 0
    for source in sorted(list(api.glob('*.cpp')) + list((root / 'src' / 'session').glob('*.cpp'))):
        for literal in string_literals(source.read_text()):
            if not (looks_like_command(literal) or literal.startswith('%')):
                continue
            literals += 1
            if literal not in row_literals:
                problems.append(f'{source.name}: "{literal}" is no row of member_specs.h or session_commands.h')

    for p in problems:
        print(f'api/member_commands.h: {p}', file=sys.stderr)
    if problems:
        return 1
    print(f'{len(specs)} rows and {definitions} member definitions found in api/member_commands.h; '
          f'{literals} command and format literals are rows')
    return 0


if __name__ == '__main__':
    sys.exit(main())

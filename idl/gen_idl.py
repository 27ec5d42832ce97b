#!/usr/bin/env python3
"""Turns idl/halvex.idl into the files generated from it (OUTPUTS): the C++ interface header, the
runtime type-information table and the shims, and the IVI-C attributes' blocks in the C header, the
attribute table and the Python constants.

    gen_idl.py <source root>            write what differs
    gen_idl.py --check <source root>    fail, naming the file and its first differing line, when a
                                        committed file is not what the IDL gives
"""
import os
import re
import sys
from typing import NamedTuple

TYPES = {
    "long": "LONG",
    "short": "SHORT",
    "unsigned char": "BYTE",
    "double": "double",
    "BSTR": "BSTR",
    "VARIANT_BOOL": "VARIANT_BOOL",
    "int64": "LONGLONG",
    "SAFEARRAY(unsigned char)": "SAFEARRAY*",
}
BASE_SLOTS = {"IUnknown": 3}
# Interfaces the driver implements directly; every other one gets a shim that gives its members
# names of their own, because several interfaces of one object share member signatures
# (get_Count, Abort, get_VoltageLevel ...) but not behaviour.
DIRECT = {"IIviDriver", "IIviComponentIdentity", "IIviDriverIdentity", "IIviDriverOperation", "IIviDriverUtility"}
# The first line of a generated file; a block in a hand-written file lies between these two lines.
WHOLE = "Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate."
BLOCK_BEGIN = "Generated from idl/halvex.idl by idl/gen_idl.py: do not edit down to the end marker."
BLOCK_END = "End of the lines generated from idl/halvex.idl."
# The class whose object serves the attributes that take no channel name; the others' interfaces
# belong to the output channel class.
DRIVER_CLASS = "Halvex"
# IVI-C attribute types: the COM types a property of each may have, and the name Python uses.
ATTR_TYPES = {
    "ViBoolean": ({"VARIANT_BOOL"}, "bool"),
    "ViInt32": ({"long", "short", "unsigned char"}, "int32"),  # and the enumerations
    "ViReal64": ({"double"}, "real64"),
    "ViString": ({"BSTR"}, "string"),
}
# The attribute table's value conversion for each COM type (registers keep their width).
CPP_CONVERSIONS = {"VARIANT_BOOL": "BoolConv", "long": "Int32Conv", "short": "Int16Conv",
                   "unsigned char": "Byte8Conv", "double": "Real64Conv"}
# Short names the attribute table's rows give the interfaces they name most; others keep theirs.
CPP_ALIASES = {
    "IIviDriverOperation": "Op", "IIviDriverIdentity": "Id", "IIviDCPwrOutput": "Out", "IHalvexOutputChannel": "Ch",
    "IHalvexOutputChannelStatusOperation": "ChOper", "IHalvexOutputChannelStatusQuestionable": "ChQues",
    "IHalvexSystem": "Sys", "IHalvexSystemCONFigure": "Cfg", "IHalvexSystemExternalControl": "Ext",
    "IHalvexStatusOperation": "StOper", "IHalvexStatusQuestionable": "StQues", "IHalvexStatusStandardEvent": "StEsr",
    "IHalvexStatusStatusByte": "StByte",
}


class IdlError(Exception):
    pass


class Model(NamedTuple):
    lib: dict
    enums: list
    interfaces: list
    coclasses: list
    attributes: list  # rows in the IDL's order; "group" counts the attributes blocks


ATTRIBUTE_ROW = re.compile(r'(\w+)\s*=\s*(\d+)\s+(\S+)\s+(\S+)\s+(\S+)((?:\s+\w+)*)(?:\s+"([^"]*)")?$')


def parse_attribute(line, group):
    m = ATTRIBUTE_ROW.match(line)
    if not m:
        raise IdlError("malformed attribute")
    name, ident, ctype, access, source, flags, note = m.groups()
    if not re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
        raise IdlError(f"attribute name '{name}' is not an upper-case C identifier")
    if not 0 < int(ident) <= 0xFFFFFFFF:
        raise IdlError(f"attribute ID {ident} is not a 32-bit unsigned number above 0")
    if ctype not in ATTR_TYPES:
        raise IdlError(f"unknown attribute type '{ctype}' (one of {', '.join(ATTR_TYPES)})")
    if access not in ("R", "RW"):
        raise IdlError(f"unknown access '{access}' (R or RW)")
    flags = flags.split()
    for f in flags:
        if f not in ("channel", "session0") or flags.count(f) > 1:
            raise IdlError(f"unknown or repeated flag '{f}' (channel, session0)")
    if note is not None and (not note.strip() or "*/" in note):
        raise IdlError("a note must be text that can stand in a C comment")
    if source.startswith("read:"):
        if not re.fullmatch(r"read:[A-Za-z_]\w*", source):
            raise IdlError(f"malformed read function '{source}'")
        itf, prop, read = None, None, source[5:]
    else:
        sm = re.fullmatch(r"(\w+)\.(\w+)", source)
        if not sm:
            raise IdlError(f"source '{source}' is neither <Interface>.<Property> nor read:<Function>")
        itf, prop, read = sm[1], sm[2], None
    return dict(name=name, id=int(ident), type=ctype, access=access, interface=itf, property=prop, read=read,
                channel="channel" in flags, session0="session0" in flags, note=note, group=group)


def parse(text):
    lib, enums, interfaces, coclasses, attributes = None, [], [], [], []
    groups = 0
    block = None
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        try:
            if block is None:
                if line.startswith("library "):
                    m = re.match(r'library (\w+) \{([0-9A-F-]{36})\} version=([\d.]+) lcid=(\d+) helpfile="([^"]*)" help="([^"]*)"$', line)
                    if not m:
                        raise IdlError("malformed library line")
                    lib = dict(name=m[1], uuid=m[2], version=m[3], lcid=int(m[4]), helpfile=m[5], help=m[6])
                elif line.startswith("enum "):
                    m = re.match(r"enum (\w+) \{([0-9A-F-]{36})\}$", line)
                    if not m:
                        raise IdlError("malformed enum line")
                    block = dict(kind="enum", name=m[1], uuid=m[2], members=[])
                    enums.append(block)
                elif line.startswith("interface "):
                    m = re.match(r'interface (\w+) : (\w+) \{([0-9A-F-]{36})\} dispbase=(0x[0-9A-Fa-f]+)(?: help="([^"]*)")?$', line)
                    if not m:
                        raise IdlError("malformed interface line")
                    block = dict(kind="interface", name=m[1], base=m[2], uuid=m[3], dispbase=int(m[4], 16),
                                 help=m[5] or "", members=[])
                    interfaces.append(block)
                elif line.startswith("coclass "):
                    m = re.match(r'coclass (\w+) \{([0-9A-F-]{36})\} default=(\w+)(?: help="([^"]*)")?( creatable)?$', line)
                    if not m:
                        raise IdlError("malformed coclass line")
                    block = dict(kind="coclass", name=m[1], uuid=m[2], default=m[3], help=m[4] or "",
                                 creatable=bool(m[5]), interfaces=[])
                    coclasses.append(block)
                elif line == "attributes":
                    groups += 1
                    block = dict(kind="attributes")
                else:
                    raise IdlError("unknown declaration")
            elif line == "end":
                block = None
            elif block["kind"] == "enum":
                m = re.match(r"(\w+) = (-?(?:0x[0-9A-Fa-f]+|\d+))$", line)
                if not m:
                    raise IdlError("malformed enum member")
                block["members"].append((m[1], int(m[2], 0)))
            elif block["kind"] == "coclass":
                block["interfaces"].extend(line.split())
            elif block["kind"] == "attributes":
                attributes.append(dict(parse_attribute(line, groups), line=lineno))
            else:
                m = re.match(r'(get|put|method) (\w+)\((.*)\) "([^"]*)"$', line)
                if not m:
                    raise IdlError("malformed member")
                params = []
                for p in [p.strip() for p in m[3].split(",") if p.strip()]:
                    pm = re.match(r"(in|out|inout|retval) (.+)$", p)
                    if not pm:
                        raise IdlError(f"malformed parameter '{p}'")
                    rest = pm[2]
                    # A lone type (a put's unnamed value) or "<type> <name>".
                    if rest in TYPES or re.fullmatch(r"\w+\*?", rest):
                        ptype, pname = rest, None
                    else:
                        ptype, pname = rest.rsplit(" ", 1)
                    if pname is None:
                        if m[1] != "put":
                            raise IdlError(f"parameter without a name '{p}'")
                        pname = "val"
                    params.append(dict(dir=pm[1], type=ptype, name=pname))
                block["members"].append(dict(kind=m[1], name=m[2], params=params, help=m[4]))
        except IdlError as e:
            raise IdlError(f"line {lineno}: {e}: {raw}") from None
    if lib is None or block is not None:
        raise IdlError("missing library line or unterminated block")
    assign_numbers(interfaces)
    model = Model(lib, enums, interfaces, coclasses, attributes)
    check_attributes(model)
    return model


def assign_numbers(interfaces):
    by_name = {i["name"]: i for i in interfaces}

    def slots_of(name):
        if name in BASE_SLOTS:
            return BASE_SLOTS[name]
        itf = by_name[name]
        return slots_of(itf["base"]) + len(itf["members"])

    for itf in interfaces:
        if itf["base"] not in BASE_SLOTS and itf["base"] not in by_name:
            raise IdlError(f"{itf['name']}: unknown base {itf['base']}")
        slot = slots_of(itf["base"])
        counter = itf["dispbase"]
        gets = {}
        for m in itf["members"]:
            m["slot"] = slot
            slot += 1
            if m["kind"] == "put" and m["name"] in gets:
                m["dispid"] = gets[m["name"]]
            else:
                m["dispid"] = counter
                if m["kind"] == "get":
                    gets[m["name"]] = counter
            counter += 1
        # A put that comes before its get (class interfaces list put first) shares the get's number.
        puts_first = {m["name"]: m for m in itf["members"] if m["kind"] == "put"}
        for m in itf["members"]:
            if m["kind"] == "get" and m["name"] in puts_first and puts_first[m["name"]]["slot"] < m["slot"]:
                m["dispid"] = puts_first[m["name"]]["dispid"]


def find_member(by_name, itf, kind, name):
    """The get or put of a property on an interface or one of its bases."""
    while itf in by_name:
        for m in by_name[itf]["members"]:
            if m["kind"] == kind and m["name"] == name:
                return m
        itf = by_name[itf]["base"]
    return None


def check_attributes(model):
    """Each row must name a property its type and access can serve, on the class its scope reads."""
    if not model.attributes:
        raise IdlError("no attributes block with rows")
    by_name = {i["name"]: i for i in model.interfaces}
    enum_names = {e["name"] for e in model.enums if all(v <= 0x7FFFFFFF for _, v in e["members"])}
    classes = {c["name"]: c for c in model.coclasses}
    if DRIVER_CLASS not in classes:
        raise IdlError(f"no coclass {DRIVER_CLASS} to serve the attributes")
    names, ids = {}, {}
    for a in model.attributes:
        try:
            if a["name"] in names:
                raise IdlError(f"{a['name']} is already on line {names[a['name']]}")
            if a["id"] in ids:
                raise IdlError(f"ID {a['id']} is already on line {ids[a['id']]}")
            names[a["name"]], ids[a["id"]] = a["line"], a["line"]
            if a["read"]:
                if a["access"] != "R" or a["channel"] or a["session0"]:
                    raise IdlError("a read of its own serves R rows without flags")
                continue
            if a["interface"] not in by_name:
                raise IdlError(f"unknown interface {a['interface']}")
            get = find_member(by_name, a["interface"], "get", a["property"])
            if get is None:
                raise IdlError(f"{a['interface']} has no get {a['property']}")
            if len(get["params"]) != 1 or get["params"][0]["dir"] != "retval":
                raise IdlError(f"{a['interface']}.{a['property']} takes arguments")
            com_type = get["params"][0]["type"]
            allowed = ATTR_TYPES[a["type"]][0] | (enum_names if a["type"] == "ViInt32" else set())
            if com_type not in allowed:
                raise IdlError(f"{a['interface']}.{a['property']} is {com_type}, which {a['type']} cannot carry")
            a["com_type"] = com_type
            if a["access"] == "RW":
                if find_member(by_name, a["interface"], "put", a["property"]) is None:
                    raise IdlError(f"RW, but {a['interface']} has no put {a['property']}")
                if a["type"] == "ViString":
                    raise IdlError("the attribute table writes no strings")
            on_driver = a["interface"] in classes[DRIVER_CLASS]["interfaces"]
            elsewhere = any(a["interface"] in c["interfaces"] for c in model.coclasses if c["name"] != DRIVER_CLASS)
            if a["channel"] and not (elsewhere and not on_driver):
                raise IdlError(f"channel, but {a['interface']} is not an interface of the output channel class")
            if not a["channel"] and not on_driver:
                raise IdlError(f"{a['interface']} is not an interface of {DRIVER_CLASS}: the row needs the channel flag")
            if a["session0"] and (a["channel"] or a["access"] != "R"):
                raise IdlError("session0 is for reads of the driver's own properties (R, no channel)")
        except IdlError as e:
            raise IdlError(f"line {a['line']}: {e}") from None


def cpp_type(t, enums, interfaces):
    if t in TYPES:
        return TYPES[t]
    if t in enums:
        return t
    if t.endswith("*"):
        return t
    raise IdlError(f"unknown type {t}")


def guid_literal(u):
    return f'halvx::com::MakeGuid("{{{u}}}")'


def method_name(m):
    return m["name"] if m["kind"] == "method" else f"{m['kind']}_{m['name']}"


def gen_header(lib, enums, interfaces, coclasses):
    enum_names = {e["name"] for e in enums}
    out = []
    w = out.append
    w(f"// {WHOLE}")
    w("// The driver's COM-style interfaces (operations in slot order), enumerations and class ids.")
    w("#pragma once")
    w("")
    w("#include <cstdint>")
    w("")
    w('#include "halvx/com/bstr.h"')
    w('#include "halvx/com/safearray.h"')
    w('#include "halvx/com/unknown.h"')
    w("")
    w(f"inline constexpr GUID LIBID_{lib['name']} = {guid_literal(lib['uuid'])};")
    w("")
    for e in enums:
        if any(v > 0x7FFFFFFF for _, v in e["members"]):
            continue  # result codes: published in the type library, declared in result_codes.h
        w(f"enum {e['name']} : std::int32_t {{")
        for n, v in e["members"]:
            w(f"  {n} = {v},")
        w("};")
    w("")
    w("struct IFormattedIO488;")
    for i in interfaces:
        w(f"struct {i['name']};")
    w("")
    for i in interfaces:
        w(f"struct {i['name']} : {i['base']} {{")
        w(f"  static constexpr IID kIid = {guid_literal(i['uuid'])};")
        for m in i["members"]:
            args = []
            for p in m["params"]:
                t = cpp_type(p["type"], enum_names, interfaces)
                if p["dir"] in ("out", "inout", "retval"):
                    t += "*"
                args.append(f"{t} {p['name']}")
            w(f"  virtual HRESULT {method_name(m)}({', '.join(args)}) = 0;")
        w("};")
        w("")
    for c in coclasses:
        w(f"inline constexpr CLSID CLSID_{c['name']} = {guid_literal(c['uuid'])};")
    return "\n".join(out) + "\n"


def member_signature(m, enum_names, interfaces, name):
    args, names = [], []
    for p in m["params"]:
        t = cpp_type(p["type"], enum_names, interfaces)
        if p["dir"] in ("out", "inout", "retval"):
            t += "*"
        args.append(f"{t} {p['name']}")
        names.append(p["name"])
    return f"HRESULT {name}({', '.join(args)})", ", ".join(names)


def gen_shims(lib, enums, interfaces, coclasses):
    enum_names = {e["name"] for e in enums}
    out = []
    w = out.append
    w(f"// {WHOLE}")
    w("// Shims that forward each member of an interface to a virtual named <Interface>_<member>, so that")
    w("// one object can implement interfaces whose members share a signature but not a behaviour.")
    w("#pragma once")
    w("")
    w('#include "halvx/interfaces.h"')
    w("")
    w("namespace halvx::api {")
    for i in interfaces:
        if i["name"] in DIRECT:
            continue
        w("")
        w(f"struct {i['name']}Shim : {i['name']} {{")
        for m in i["members"]:
            sig, names = member_signature(m, enum_names, interfaces, method_name(m))
            w(f"  {sig} final {{ return {i['name']}_{method_name(m)}({names}); }}")
        for m in i["members"]:
            sig, _ = member_signature(m, enum_names, interfaces, f"{i['name']}_{method_name(m)}")
            w(f"  virtual {sig} = 0;")
        w("};")
    w("")
    w("}  // namespace halvx::api")
    return "\n".join(out) + "\n"


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def gen_table(lib, enums, interfaces, coclasses):
    out = []
    w = out.append
    w(f"// {WHOLE}")
    w("// What a type library would answer: interfaces, members by dispatch id, help, enumerations.")
    w('#include "api/type_library.h"')
    w("")
    w("namespace halvx::api::typelib {")
    w("namespace {")
    w("")
    dirs = {"in": "kIn", "out": "kOut", "inout": "kInOut", "retval": "kRetval"}
    kinds = {"get": "kGet", "put": "kPut", "method": "kMethod"}
    for i in interfaces:
        for m in i["members"]:
            if m["params"]:
                rows = ", ".join(f"{{{c_string(p['name'])}, {c_string(p['type'])}, ParamDirection::{dirs[p['dir']]}}}"
                                 for p in m["params"])
                w(f"constexpr ParamInfo kParams_{i['name']}_{method_name(m)}[] = {{{rows}}};")
        w(f"constexpr MemberInfo kMembers_{i['name']}[] = {{")
        for m in i["members"]:
            params = f"kParams_{i['name']}_{method_name(m)}" if m["params"] else "{}"
            w(f"    {{{m['slot']}, 0x{m['dispid']:08X}, MemberKind::{kinds[m['kind']]}, {c_string(m['name'])}, "
              f"{c_string(method_name(m))}, {c_string(m['help'])}, {params}}},")
        w("};")
    w("")
    for e in enums:
        rows = ", ".join(f"{{{c_string(n)}, {v if v <= 0x7FFFFFFF else f'static_cast<std::int32_t>(0x{v:08X}u)'}}}"
                         for n, v in e["members"])
        w(f"constexpr EnumMemberInfo kEnum_{e['name']}[] = {{{rows}}};")
    for c in coclasses:
        rows = ", ".join(c_string(n) for n in c["interfaces"])
        w(f"constexpr const char* kCoclass_{c['name']}[] = {{{rows}}};")
    w("")
    w("}  // namespace")
    w("")
    w("const LibraryInfo& Library() {")
    w("  static constexpr InterfaceInfo kInterfaces[] = {")
    for i in interfaces:
        w(f"      {{{c_string(i['name'])}, {guid_literal(i['uuid'])}, {c_string(i['base'])}, {c_string(i['help'])}, "
          f"kMembers_{i['name']}}},")
    w("  };")
    w("  static constexpr EnumInfo kEnums[] = {")
    for e in enums:
        w(f"      {{{c_string(e['name'])}, {guid_literal(e['uuid'])}, kEnum_{e['name']}}},")
    w("  };")
    w("  static constexpr CoclassInfo kCoclasses[] = {")
    for c in coclasses:
        w(f"      {{{c_string(c['name'])}, {guid_literal(c['uuid'])}, {c_string(c['default'])}, {c_string(c['help'])}, "
          f"{'true' if c['creatable'] else 'false'}, kCoclass_{c['name']}}},")
    w("  };")
    w(f"  static constexpr LibraryInfo kLibrary = {{{c_string(lib['name'])}, {guid_literal(lib['uuid'])}, "
      f"{c_string(lib['version'])}, {lib['lcid']}, {c_string(lib['help'])}, {c_string(lib['helpfile'])}, "
      "kInterfaces, kEnums, kCoclasses};")
    w("  return kLibrary;")
    w("}")
    w("")
    w("}  // namespace halvx::api::typelib")
    return "\n".join(out) + "\n"


# ---- The attributes' blocks --------------------------------------------------------------------

def attribute_comment(a):
    parts = [a["type"], a["access"]]
    if a["channel"]:
        parts.append("channel")
    if a["session0"]:
        parts.append("session may be 0")
    if a["note"]:
        parts.append(a["note"])
    return f"/* {', '.join(parts)} */"


def gen_attribute_defines(m):
    """The ID defines of include/halvx.h, a group per attributes block, comments aligned in each."""
    out = []
    for group in sorted({a["group"] for a in m.attributes}):
        rows = [a for a in m.attributes if a["group"] == group]
        defines = [f"#define {a['name']} {a['id']}u" for a in rows]
        width = max(len(d) for d in defines) + 2
        if out:
            out.append("")
        out.extend(f"{d.ljust(width)}{attribute_comment(a)}" for d, a in zip(defines, rows))
    return "\n".join(out) + "\n"


def cpp_row(a, alias):
    if a["read"]:
        return (f'AttributeEntry{{{a["id"]}, {c_string(a["name"])}, AttrType::k{a["type"][2:]}, false, '
                f'&{a["read"]}, nullptr}}')
    itf = alias.get(a["interface"], a["interface"])
    if a["type"] == "ViString":
        return f'HX_S{"0" if a["session0"] else ""}({a["id"]}, {a["name"]}, {itf}, {a["property"]})'
    conv = CPP_CONVERSIONS.get(a["com_type"], "Int32Conv")  # enumerations pass unchanged
    macro = ("HX_C" if a["channel"] else "HX_") + a["access"] + ("0" if a["session0"] else "")
    return f'{macro}({a["id"]}, {a["name"]}, {itf}, {conv}, {a["property"]})'


def gen_attribute_rows(m):
    """The rows of src/ivic/attribute_table.cpp, sorted by ID (the lookup is a binary search)."""
    used = {a["interface"] for a in m.attributes}
    alias = {i: n for i, n in CPP_ALIASES.items() if i in used}
    out = [f"using {n} = {i};" for i, n in alias.items()]
    if out:
        out.append("")
    out.append("constexpr std::array kAttributes{")
    previous = None
    for a in sorted(m.attributes, key=lambda a: a["id"]):
        if previous is not None and a["group"] != previous:
            out.append("")
        previous = a["group"]
        out.append(f"    {cpp_row(a, alias)},")
    out.append("};")
    return "\n".join(out) + "\n"


def gen_attribute_constants(m):
    """Attribute and ATTRIBUTE_TYPES of python/halvx/constants.py."""
    out = ["class Attribute(enum.IntEnum):", '    """Every attribute ID, named as in halvx.h."""', ""]
    out.extend(f"    {a['name']} = {a['id']}" for a in m.attributes)
    out += ["", "", "# The type, access and scope of every attribute.",
            "ATTRIBUTE_TYPES: Dict[Attribute, AttributeType] = {"]
    out.extend(f'    Attribute.{a["name"]}: AttributeType("{ATTR_TYPES[a["type"]][1]}", {a["access"] == "RW"}, '
               f'{a["channel"]}),' for a in m.attributes)
    out.append("}")
    return "\n".join(out) + "\n"


# ---- The generated files ------------------------------------------------------------------------

def markers(comment):
    return comment.format(BLOCK_BEGIN), comment.format(BLOCK_END)


# Path under the source root, the markers of a generated block in a file that is otherwise written
# by hand (None: the generator writes the whole file), and what goes there.
OUTPUTS = [
    ("include/halvx/interfaces.h", None, lambda m: gen_header(*m[:4])),
    ("src/api/type_library_data.cpp", None, lambda m: gen_table(*m[:4])),
    ("src/api/interface_shims.h", None, lambda m: gen_shims(*m[:4])),
    ("include/halvx.h", markers("/* {} */"), gen_attribute_defines),
    ("src/ivic/attribute_table.cpp", markers("// {}"), gen_attribute_rows),
    ("python/halvx/constants.py", markers("# {}"), gen_attribute_constants),
]
IDL = "idl/halvex.idl"


def splice(path, current, begin, end, body):
    """current with the lines between its begin and end markers replaced by body."""
    lines = current.splitlines(keepends=True)
    found = {marker: [i for i, line in enumerate(lines) if line.rstrip("\n") == marker] for marker in (begin, end)}
    for marker, where in found.items():
        if len(where) != 1:
            raise IdlError(f"{path}: {'no' if not where else 'more than one'} line '{marker}'")
    first, last = found[begin][0], found[end][0]
    if last < first:
        raise IdlError(f"{path}: the end marker comes before the begin marker")
    return "".join(lines[:first + 1]) + body + "".join(lines[last:])


def first_difference(current, wanted):
    """(line number, committed line, generated line) of the first line that differs; lines that
    differ only in their ending are shown with it."""
    a, b = current.splitlines(keepends=True), wanted.splitlines(keepends=True)
    n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    x, y = (a[n] if n < len(a) else None), (b[n] if n < len(b) else None)

    def show(line, other):
        if line is None:
            return "(end of file)"
        if other is not None and line.rstrip("\n") == other.rstrip("\n"):
            return repr(line)
        return line.rstrip("\n")

    return n + 1, show(x, y), show(y, x)


def render(root, model):
    """{path: (committed text or None, generated text)} for every output."""
    result = {}
    for rel, block, generate in OUTPUTS:
        path = os.path.join(root, rel)
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except UnicodeDecodeError as e:
            raise IdlError(f"{rel}: not UTF-8 text ({e.reason} at byte {e.start})") from None
        except OSError as e:
            if block:
                raise IdlError(f"{rel}: {e.strerror}") from None
            current = None
        if block:
            wanted = splice(rel, current, block[0], block[1], generate(model))
        else:
            wanted = generate(model)
        result[rel] = (current, wanted)
    return result


def main(argv):
    check = argv[:1] == ["--check"]
    if check:
        argv = argv[1:]
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[0]
    try:
        with open(os.path.join(root, IDL), encoding="utf-8") as f:
            model = parse(f.read())
    except (IdlError, OSError, UnicodeDecodeError) as e:
        print(f"gen_idl: {IDL}: {e}", file=sys.stderr)
        return 1
    try:
        outputs = render(root, model)
    except IdlError as e:
        print(f"gen_idl: {e}", file=sys.stderr)
        return 1
    status = 0
    for rel, (current, wanted) in outputs.items():
        if current == wanted:
            continue
        if check:
            if current is None:
                print(f"gen_idl: {rel}: missing; run `make idl`", file=sys.stderr)
            else:
                line, committed, generated = first_difference(current, wanted)
                print(f"gen_idl: {rel}:{line}: not what {IDL} gives; run `make idl`\n"
                      f"  committed: {committed}\n  generated: {generated}", file=sys.stderr)
            status = 1
        else:
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(wanted)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

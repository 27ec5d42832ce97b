#!/usr/bin/env python3
"""Turns idl/halvex.idl into the C++ interface header and the runtime type-information table.

    gen_idl.py <idl> <header> <table> <shims>            write the three files
    gen_idl.py --check <idl> <header> <table> <shims>    fail when a committed file differs
"""
import re
import sys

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


class IdlError(Exception):
    pass


def parse(text):
    lib, enums, interfaces, coclasses = None, [], [], []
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
    return lib, enums, interfaces, coclasses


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
    w("// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate.")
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
    w("// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate.")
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
    w("// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate.")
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


def main(argv):
    check = argv[:1] == ["--check"]
    if check:
        argv = argv[1:]
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    idl, header, table, shims = argv
    try:
        with open(idl) as f:
            model = parse(f.read())
    except (IdlError, OSError) as e:
        print(f"gen_idl: {idl}: {e}", file=sys.stderr)
        return 1
    outputs = {header: gen_header(*model), table: gen_table(*model), shims: gen_shims(*model)}
    status = 0
    for path, text in outputs.items():
        if check:
            try:
                with open(path) as f:
                    current = f.read()
            except OSError:
                current = None
            if current != text:
                print(f"gen_idl: {path} does not match {idl}; run `make idl`", file=sys.stderr)
                status = 1
        else:
            with open(path, "w") as f:
                f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

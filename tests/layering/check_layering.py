#!/usr/bin/env python3
"""The layering check: reads every #include of the tree and fails on an edge the table forbids.

    check_layering.py [--root DIR]

Each file belongs to the layer whose path (folder or file) is the longest prefix of its own. An
include is resolved as the compiler would find it (the including file's folder, then src/,
include/, tests/ and the root), and the edge from the file's layer to the included file's layer
must be in ALLOWED, or name the included file itself. Prints one line per forbidden edge with the
file, the line and the edge; exits 1 when there is one, 0 otherwise.
"""
import argparse
import os
import re
import sys

# Where each layer lives, relative to the root of the tree.
LAYERS = {
    # The platform: our own small equivalents of the operating system's and the instrument
    # world's components. Its COM core's headers are public (clients use HRESULT, BSTR, ComPtr).
    "platform/com": ("src/platform/com", "include/halvx/com", "include/halvx/export.h"),
    "platform/registry": ("src/platform/registry",),
    "platform/config": ("src/platform/config",),
    "platform/visa": ("src/platform/visa",),
    "platform/discovery": ("src/platform/discovery",),
    "platform/ivicshared": ("src/platform/ivicshared",),
    # The driver's public headers: the C interface, the interfaces and the module entry points.
    "public-api": ("include",),
    # The driver, bottom up.
    "errors": ("src/errors",),
    "trace": ("src/trace",),
    "enums": ("src/enums",),
    "io/format": ("src/io/format",),
    "io/buffer": ("src/io/buffer",),
    "io/session": ("src/io/session",),
    "session": ("src/session",),
    "repcap": ("src/repcap",),
    "api": ("src/api",),
    "ivic": ("src/ivic",),
    "module": ("src/module",),
    "workbench": ("src/workbench",),
    "extensions": ("src/extensions",),
    "lib": ("lib",),
    # Programs beside the driver.
    "sim": ("sim",),
    "sim-fuzz": ("fuzz/sim_scpi",),
    "tools/halvx": ("tools/halvx",),
    "tools/regsvr": ("tools/regsvr",),
    "examples": ("examples",),
    # Tests, benchmarks and fuzz targets look inside the layers they exercise.
    "tests": ("tests",),
    "bench": ("bench",),
    "fuzz": ("fuzz",),
}

ANY = "any layer"

# The VISA statuses travel up unchanged through the I/O session (a time-out stays VI_ERROR_TMO).
# The layers that tell them apart or name them include this header of constants, never the
# transports behind it.
VISA_STATUS = "src/platform/visa/visa_status.h"

# Who may include whom: a layer's own files always, and the layers (or single files) listed.
ALLOWED = {
    "platform/com": (),
    "platform/registry": ("platform/com",),
    "platform/config": ("platform/com", "platform/registry"),
    "platform/visa": ("platform/com",),
    # Discovery identifies what answers with "*IDN?" over the VISA layer's transports and names it
    # by resource names; it knows nothing of the driver.
    "platform/discovery": ("platform/com", "platform/visa"),
    "platform/ivicshared": ("platform/com",),
    "public-api": ("platform/com",),
    "errors": ("platform/com", "public-api"),
    "trace": ("platform/com",),
    "enums": ("platform/com", "errors"),
    "io/format": ("platform/com", "public-api", "errors", "enums"),
    "io/buffer": ("platform/com", "public-api", "errors", "io/format"),
    "io/session": ("platform/com", "public-api", "errors", "io/format", "io/buffer", "platform/visa"),
    # The session sees the I/O session's face and the format engine, not the buffer or the
    # transports; the configuration store is read when a session opens.
    "session": ("platform/com", "public-api", "errors", "enums", "trace", "io/format", "io/session",
                "platform/config", VISA_STATUS),
    "repcap": ("platform/com", "errors", "session"),
    "api": ("platform/com", "public-api", "errors", "enums", "trace", "io/format", "io/session", "session",
            "repcap", "platform/registry"),
    # The IVI-C layer reaches the driver's objects through the public interfaces
    # (HalvexCreateInstance), not through src/api.
    "ivic": ("platform/com", "public-api", "repcap", "platform/ivicshared", VISA_STATUS),
    "module": ("platform/com", "public-api", "platform/registry", "api"),
    # The hvx_ functions beside the IVI-C set: they find a session through the IVI-C layer, switch
    # the VISA layer's I/O log and reach the instrument's event manager through the VISA-COM
    # interfaces (the DirectIO path) with the engine's documented bounds, nothing else of it; they
    # hand discovery's results over to C (discovery's one public header) and an IVI-C session's
    # output to the workbench.
    "extensions": ("platform/com", "public-api", "ivic", "src/platform/visa/io_log.h",
                   "src/platform/visa/visa_com.h", "src/platform/visa/event_engine.h",
                   "src/platform/discovery/discovery.h", "workbench"),
    # Ramps and sequences sit above the driver as any client program does: they reach an output
    # through the public interfaces (IHalvexOutputChannel) and nothing inside the layers.
    "workbench": ("platform/com", "public-api"),
    "lib": (),
    # The emulator shares no code with the driver, so that each checks the other.
    "sim": (),
    "sim-fuzz": ("sim",),
    # The CLI is a client of the public API, plus the configuration store, which libhalvx.so does
    # not export. Its ratings check before a set reads the emulator's model table, the one file of
    # sim/ it may include, as long as the driver does not publish a model's ratings.
    "tools/halvx": ("public-api", "platform/com", "platform/config", VISA_STATUS, "sim/model_table.h"),
    "tools/regsvr": ("public-api", "platform/com"),
    "examples": ("public-api", "platform/com"),
    "tests": ANY,
    "bench": ANY,
    "fuzz": ANY,
}

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
# The folders a quoted include is looked up in after the including file's own (the -I of the build).
QUOTE_ROOTS = ("src", "include", "tests", "")
ANGLE_ROOTS = ("src", "include")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a path relative to the root (longest matching prefix), or None."""
    best, best_len = None, -1
    for name, prefixes in LAYERS.items():
        for prefix in prefixes:
            if (path == prefix or path.startswith(prefix + "/")) and len(prefix) > best_len:
                best, best_len = name, len(prefix)
    return best


def resolve(root, including, spelled, quoted):
    """The included file relative to root, or None when it is not a file of the tree."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), spelled))
        candidates += [os.path.join(base, spelled) for base in QUOTE_ROOTS]
    else:
        candidates += [os.path.join(base, spelled) for base in ANGLE_ROOTS]
    for candidate in candidates:
        rel = os.path.normpath(candidate)
        if rel.startswith(".."):
            continue
        if os.path.isfile(os.path.join(root, rel)):
            return rel
    return None


def check_table():
    """Faults of the table itself: unknown names, and cycles (an edge both ways is no layering)."""
    faults = []
    for layer, allowed in ALLOWED.items():
        if layer not in LAYERS:
            faults.append(f"table: {layer} has allowed edges but no folder")
        if allowed == ANY:
            continue
        for target in allowed:
            if target not in LAYERS and layer_of(target) is None:
                faults.append(f"table: {layer} may include {target}, which is no layer and lies in none")
    faults += [f"table: {name} has a folder but no allowed edges" for name in LAYERS if name not in ALLOWED]

    def edges(layer):
        allowed = ALLOWED.get(layer, ())
        return () if allowed == ANY else [t if t in LAYERS else layer_of(t) for t in allowed]

    state = {}

    def visit(layer, path):
        state[layer] = "open"
        for target in edges(layer):
            if target == layer:
                continue
            if state.get(target) == "open":
                faults.append("table: cycle " + " -> ".join(path + [target]))
            elif target not in state:
                visit(target, path + [target])
        state[layer] = "done"

    for layer in LAYERS:
        if layer not in state:
            visit(layer, [layer])
    return faults


def source_files(root):
    """Every C/C++ file under the top folders the table names, relative to root, sorted."""
    tops = sorted({prefix.split("/")[0] for prefixes in LAYERS.values() for prefix in prefixes})
    found = []
    for top in tops:
        base = os.path.join(root, top)
        if os.path.isfile(base):
            found.append(top)
            continue
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "__pycache__")
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(SOURCE_SUFFIXES)]
    return sorted(found)


def allows(layer, target_layer, target_path):
    allowed = ALLOWED[layer]
    return allowed == ANY or target_layer == layer or target_layer in allowed or target_path in allowed


def check_tree(root):
    """(faults, number of files, number of includes checked)."""
    faults = check_table()
    files = source_files(root)
    includes = 0
    for path in files:
        layer = layer_of(path)
        if layer is None:
            faults.append(f"{path}: lies in no layer of the table (add its folder and what it may include)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, spelled = match.group(1) == '"', match.group(2)
            target = resolve(root, path, spelled, quoted)
            if target is None:
                # A quoted include in a layer must be found, or its edge could not be checked;
                # an angle include that is not ours is a system header.
                if quoted and ALLOWED[layer] != ANY:
                    faults.append(f'{path}:{number}: {layer} includes "{spelled}", which is no file of the tree')
                continue
            includes += 1
            target_layer = layer_of(target)
            if target_layer is None:
                faults.append(f"{path}:{number}: {layer} includes {target}, which lies in no layer of the table")
            elif not allows(layer, target_layer, target):
                may = ", ".join(ALLOWED[layer]) or "nothing outside itself"
                faults.append(f"{path}:{number}: forbidden edge {layer} -> {target_layer} ({target}); "
                              f"{layer} may include {may}")
    return faults, len(files), includes


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--root", default=default_root, help="root of the tree (default: this repository)")
    args = parser.parse_args(argv)
    faults, files, includes = check_tree(args.root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s) in {files} files")
        return 1
    print(f"layering: {files} files, {includes} includes of the tree, every edge allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

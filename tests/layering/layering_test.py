#!/usr/bin/env python3
"""The layering check against tiny fake trees: a clean one passes, each forbidden edge fails by name."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

# A small tree whose every edge is allowed; each case below adds or replaces files in it.
CLEAN = {
    "include/halvx/com/hresult.h": "// HRESULT\n#pragma once\n",
    "include/halvx/export.h": "#pragma once\n",
    "include/halvx.h": "#pragma once\n",
    "include/halvx/interfaces.h": '#pragma once\n#include "halvx/com/hresult.h"\n',
    "src/platform/com/bstr.cpp": '#include "halvx/com/hresult.h"\n#include "halvx/export.h"\n',
    "src/platform/visa/visa_status.h": '#pragma once\n#include "halvx/com/hresult.h"\n',
    "src/platform/visa/transport.h": '#pragma once\n#include "platform/visa/visa_status.h"\n',
    "src/platform/visa/transport.cpp": '#include "transport.h"\n#include <vector>\n',
    "src/io/session/io_session.h": '#pragma once\n#include "platform/visa/transport.h"\n',
    "src/session/driver.h": '#pragma once\n#include "io/session/io_session.h"\n#include "halvx/interfaces.h"\n',
    "src/session/driver.cpp": '#include "session/driver.h"\n#include "platform/visa/visa_status.h"\n',
    "src/api/halvex.cpp": '#include "session/driver.h"\n',
    "src/ivic/functions.cpp": '#include "halvx.h"\n#include <halvx/interfaces.h>\n',
    "sim/supply.h": "#pragma once\n",
    "sim/supply.cpp": '#include "sim/supply.h"\n#include "supply.h"\n',
    "tools/halvx/main.cpp": '#include "halvx.h"\n#include "platform/visa/visa_status.h"\n',
    "examples/hello.c": '#include <halvx.h>\n',
    "tests/session/driver_test.cpp": '#include "session/driver.h"\n#include "sim/supply.h"\n#include "fixture.h"\n',
}

# (what the case adds, the files, the lines the check must print; none: it passes).
CASES = [
    ("the clean tree", {}, []),
    ("platform reaches up into the session", {
        "src/platform/visa/transport.cpp": '#include "transport.h"\n// the forbidden edge:\n#include "session/driver.h"\n',
    }, ["src/platform/visa/transport.cpp:3: forbidden edge platform/visa -> session (src/session/driver.h)"]),
    ("io reaches up into the api", {
        "src/api/halvex.h": "#pragma once\n",
        "src/io/session/io_session.cpp": '#include "io/session/io_session.h"\n#include "api/halvex.h"\n',
    }, ["src/io/session/io_session.cpp:2: forbidden edge io/session -> api (src/api/halvex.h)"]),
    ("a relative path up and across", {
        "src/io/session/io_session.cpp": '#include "../../session/driver.h"\n',
    }, ["src/io/session/io_session.cpp:1: forbidden edge io/session -> session (src/session/driver.h)"]),
    ("an angle include of the tree", {
        "src/platform/visa/serial.cpp": "#include <string>\n#include <session/driver.h>\n",
    }, ["src/platform/visa/serial.cpp:2: forbidden edge platform/visa -> session (src/session/driver.h)"]),
    ("the session past the I/O session's face to a transport", {
        "src/session/cache.cpp": '#include "platform/visa/transport.h"\n',
    }, ["src/session/cache.cpp:1: forbidden edge session -> platform/visa (src/platform/visa/transport.h)"]),
    ("the emulator includes the platform", {
        "sim/net.cpp": '#include "sim/supply.h"\n#include "halvx/com/hresult.h"\n',
    }, ["sim/net.cpp:2: forbidden edge sim -> platform/com (include/halvx/com/hresult.h)"]),
    ("the public headers include private code", {
        "include/halvx/module.h": '#pragma once\n#include "session/driver.h"\n',
    }, ["include/halvx/module.h:2: forbidden edge public-api -> session (src/session/driver.h)"]),
    ("the CLI uses a private layer", {
        "tools/halvx/raw.cpp": '#include "io/session/io_session.h"\n',
    }, ["tools/halvx/raw.cpp:1: forbidden edge tools/halvx -> io/session (src/io/session/io_session.h)"]),
    ("the CLI's one file of the VISA layer is that file alone", {
        "tools/halvx/raw.cpp": '#include "platform/visa/transport.h"\n',
    }, ["tools/halvx/raw.cpp:1: forbidden edge tools/halvx -> platform/visa (src/platform/visa/transport.h)"]),
    ("an example outside the public API", {
        "examples/demo.cpp": '#include "halvx/interfaces.h"\n#include "session/driver.h"\n',
    }, ["examples/demo.cpp:2: forbidden edge examples -> session (src/session/driver.h)"]),
    ("the IVI-C layer into src/api instead of the public interfaces", {
        "src/api/halvex.h": "#pragma once\n",
        "src/ivic/session.cpp": '#include "api/halvex.h"\n',
    }, ["src/ivic/session.cpp:1: forbidden edge ivic -> api (src/api/halvex.h)"]),
    ("a folder the table does not know", {
        "src/discovery/mdns.cpp": '#include "halvx/com/hresult.h"\n',
    }, ["src/discovery/mdns.cpp: lies in no layer of the table"]),
    ("an include the tree does not have", {
        "src/session/driver.cpp": '#include "session/driver.h"\n#include "session/gone.h"\n',
    }, ['src/session/driver.cpp:2: session includes "session/gone.h", which is no file of the tree']),
    ("two faults are both named", {
        "src/platform/com/bstr.cpp": '#include "halvx.h"\n',
        "sim/net.cpp": '#include "io/session/io_session.h"\n',
    }, ["src/platform/com/bstr.cpp:1: forbidden edge platform/com -> public-api (include/halvx.h)",
        "sim/net.cpp:1: forbidden edge sim -> io/session (src/io/session/io_session.h)"]),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


class LayeringCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name):
                code, output = run_check({**CLEAN, **changes})
                if not expected:
                    self.assertEqual(code, 0, output)
                    self.assertIn("every edge allowed", output)
                    continue
                self.assertEqual(code, 1, output)
                for line in expected:
                    self.assertIn(line, output)
                faults = [l for l in output.splitlines() if not l.startswith("layering:")]
                self.assertEqual(len(faults), len(expected), output)

    def test_table_without_cycles_and_every_layer_placed(self):
        sys.path.insert(0, os.path.dirname(CHECK))
        import check_layering
        self.assertEqual(check_layering.check_table(), [])
        # A cycle slipped into the table is reported as such.
        saved = check_layering.ALLOWED["platform/com"]
        check_layering.ALLOWED["platform/com"] = ("platform/registry",)
        try:
            self.assertTrue(any("cycle" in f for f in check_layering.check_table()))
        finally:
            check_layering.ALLOWED["platform/com"] = saved


if __name__ == "__main__":
    unittest.main()

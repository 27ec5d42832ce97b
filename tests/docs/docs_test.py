#!/usr/bin/env python3
"""The documentation as a reader meets it: the README's C program built with the README's own
command and run as the README runs it, against halvx-sim; the README's table of emulated models
against the emulator's answers and the table the C reference is given; the C reference built by
Doxygen with every warning an error, every function in a subsystem, every real-valued parameter
with its unit and every status list pointing at docs/errors.md.

    docs_test.py --source DIR [--include-dir DIR --library-dir DIR --sim BIN --cflags FLAGS] GROUP

GROUP is the name of one test class below (CTest runs each as its own test). Exit code 77 means
skipped.
"""
import argparse
import importlib.util
import os
import re
import selectors
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

ARGS = None
READY_TIMEOUT_S = 10
RUN_TIMEOUT_S = 60
# The README's program as halvx-sim answers it: 12 V set, 10 ohms of load, so 1.2 A (under 1.5 A).
README_PROGRAM_OUTPUT = "12.000 V, 1.200 A"
# The commands the README's shell lines may use, with the Debian package that brings each; the
# package must be in the install-deps group the README's `make install` installs.
README_TOOLS = {"cc": "build-essential", "pkg-config": "pkg-config"}


def read(*path):
    with open(os.path.join(ARGS.source, *path), encoding="utf-8") as f:
        return f.read()


def fenced_blocks(markdown, language):
    """The bodies of the ```language fenced blocks, in order."""
    return re.findall(r"^```" + re.escape(language) + r"\n(.*?)^```$", markdown, re.S | re.M)


def shell_commands(block):
    """Each line of a shell block as words, comments dropped."""
    return [words for words in (shlex.split(line, comments=True) for line in block.splitlines()) if words]


def load_instrument_tables():
    path = os.path.join(ARGS.source, "docs", "instrument-tables.py")
    spec = importlib.util.spec_from_file_location("instrument_tables", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Emulator:
    """One halvx-sim with its raw socket on a loopback port (0: a free one)."""

    def __init__(self, port=0, *extra):
        self.proc = subprocess.Popen([ARGS.sim, "--port=%d" % port, "--portmapper=none", *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.port = None
        selector = selectors.DefaultSelector()
        selector.register(self.proc.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + READY_TIMEOUT_S
        pending = b""
        while self.port is None:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not selector.select(remaining):
                break
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                words = line.decode().split()
                if len(words) == 3 and words[:2] == ["READY", "socket"]:
                    self.port = int(words[2].rsplit(":", 1)[1])
        selector.close()
        if self.port is None:
            self.stop()
            raise RuntimeError("halvx-sim printed no READY socket line within %d s" % READY_TIMEOUT_S)
        self.resource = "TCPIP0::127.0.0.1::%d::SOCKET" % self.port

    def query(self, *queries):
        """Each query's reply line, over one connection."""
        replies = []
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            f = s.makefile("rwb")
            for q in queries:
                f.write(q.encode() + b"\n")
                f.flush()
                replies.append(f.readline().decode().strip())
        return replies

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        self.proc.stdout.close()


class ReadmeProgram(unittest.TestCase):
    """The C program of the README's quick start, compiled and run as the README shows."""

    @classmethod
    def setUpClass(cls):
        readme = read("README.md")
        section = readme[readme.index("## Quick start: C and C++"):]
        section = section[:section.index("\n## ", 1)]
        cls.section = section
        cls.c_blocks = fenced_blocks(section, "c")
        cls.shell_lines = [line for block in fenced_blocks(section, "sh") for line in block.splitlines()]
        cls.commands = shell_commands("\n".join(cls.shell_lines))
        cls.work = tempfile.mkdtemp(prefix="halvx-readme-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def compile_commands(self):
        compiles = [words for words in self.commands if words[0] == "cc"]
        self.assertTrue(compiles, "the README shows no cc command for its C program")
        return compiles

    def build(self):
        """Writes the C block under the name the cc command uses, a halvx.pc for this build tree,
        and runs the README's cc command as it stands; returns the program's path."""
        self.assertEqual(len(self.c_blocks), 1, "the README's C quick start should be one program")
        (compile_words,) = self.compile_commands()
        sources = [w for w in compile_words if w.endswith(".c")]
        self.assertEqual(len(sources), 1, compile_words)
        program = compile_words[compile_words.index("-o") + 1]
        with open(os.path.join(self.work, sources[0]), "w") as f:
            f.write(self.c_blocks[0])
        pkgconfig = os.path.join(self.work, "pkgconfig")
        os.makedirs(pkgconfig, exist_ok=True)
        flags = ARGS.cflags or ""
        with open(os.path.join(pkgconfig, "halvx.pc"), "w") as f:
            f.write("Name: halvx\nDescription: halvx from its build tree\nVersion: 1\n"
                    "Cflags: -I%s %s\nLibs: -L%s -Wl,-rpath,%s -lhalvx %s\n"
                    % (ARGS.include_dir, flags, ARGS.library_dir, ARGS.library_dir, flags))
        (line,) = [line for line in self.shell_lines if line.startswith("cc ")]
        command = line.split("#", 1)[0]
        env = dict(os.environ, PKG_CONFIG_PATH=pkgconfig)
        built = subprocess.run(["sh", "-c", command], cwd=self.work, env=env, capture_output=True, text=True,
                               timeout=RUN_TIMEOUT_S)
        self.assertEqual(built.returncode, 0, "%s\n%s" % (command, built.stderr))
        self.assertEqual(built.stderr, "", "the README's program should build without a warning")
        return os.path.join(self.work, program)

    def test_shell_lines_use_only_what_the_readme_installs(self):
        build_group = subprocess.run([os.path.join(ARGS.source, "scripts", "install-deps"), "--list", "build"],
                                     capture_output=True, text=True, check=True).stdout.split()
        for words in self.commands:
            # The command, and the commands of its $(...) substitutions.
            tools = [words[0]] + [w[2:] for w in words if w.startswith("$(")]
            for tool in tools:
                with self.subTest(command=" ".join(words), tool=tool):
                    # Programs of this tree (build/bin/halvx-sim, ./hello) and the shell's own kill.
                    if "/" in tool or tool == "kill":
                        continue
                    self.assertIn(tool, README_TOOLS, "a tool the README's instructions do not install")
                    self.assertIn(README_TOOLS[tool], build_group)

    def test_program_opens_a_resource_name_not_an_undefined_logical_name(self):
        # A logical name works only after `halvx config add`; the quick start comes first.
        code = re.sub(r"/\*.*?\*/", "", self.c_blocks[0], flags=re.S)
        opened = re.findall(r"halvx_Init(?:WithOptions)?\s*\(\s*([^,]+),", code)
        self.assertTrue(opened, "the README's program opens no session")
        for argument in opened:
            argument = argument.strip()
            literals = re.findall(r'"([^"]*)"', argument) if argument.startswith('"') else \
                re.findall(r'\b' + re.escape(argument) + r'\s*=[^;]*?"([^"]*)"', code)
            self.assertTrue(literals, "cannot tell what %s names" % argument)
            for name in literals:
                self.assertIn("::", name, "%r is a logical name the README has not defined yet" % name)

    def test_program_builds_as_shown_and_runs_against_halvx_sim(self):
        program = self.build()
        runs = [words for words in self.commands if words[0].startswith("./")]
        self.assertTrue(runs, "the README does not show how to run its program")
        self.assertIn(README_PROGRAM_OUTPUT, self.section)
        for words in runs:
            with self.subTest(run=" ".join(words)):
                self.assertEqual(os.path.basename(words[0]), os.path.basename(program))
                if can_make_network_namespace():
                    # The program's own default resource, 127.0.0.1:5025, in a loopback of our own.
                    done = subprocess.run(
                        ["unshare", "--user", "--map-root-user", "--net", sys.executable, os.path.abspath(__file__),
                         "--source", ARGS.source, "--sim", ARGS.sim, "run-in-namespace", program, *words[1:]],
                        capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
                else:
                    emulator = Emulator()
                    try:
                        done = subprocess.run([program, emulator.resource, *words[1:]], capture_output=True,
                                              text=True, timeout=RUN_TIMEOUT_S)
                    finally:
                        emulator.stop()
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), README_PROGRAM_OUTPUT, done.stderr)

    def test_program_reports_a_failed_open_with_its_reason(self):
        # No emulator on a port that refuses: the program's error path names the status and why.
        program = self.build()
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        done = subprocess.run([program, "TCPIP0::127.0.0.1::%d::SOCKET" % port], capture_output=True, text=True,
                              timeout=RUN_TIMEOUT_S)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "")
        self.assertRegex(done.stderr, r"^hello: 0xBFFA4214 Halvex: I/O error: .*Connection refused")


def can_make_network_namespace():
    if not shutil.which("unshare") or not shutil.which("ip"):
        return False
    return subprocess.run(["unshare", "--user", "--map-root-user", "--net", "true"],
                          capture_output=True).returncode == 0


def run_in_namespace(program, args):
    """Inside a fresh network namespace: loopback up, halvx-sim on its default port, the program."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    emulator = Emulator(5025)
    try:
        done = subprocess.run([program, *args], capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    finally:
        emulator.stop()
    sys.stdout.write(done.stdout)
    sys.stderr.write(done.stderr)
    return done.returncode


class ModelRatings(unittest.TestCase):
    """The ranges the documents quote: one table, and the emulator agrees with it."""

    @classmethod
    def setUpClass(cls):
        cls.tables = load_instrument_tables()
        cls.models = cls.tables.read_ratings(ARGS.source)

    def test_the_six_models_of_the_driver(self):
        self.assertEqual([m["name"] for m in self.models],
                         ["HLX-110", "HLX-120", "HLX-130", "HLX-140", "HLX-150", "HLX-160"])

    def test_readme_table_is_the_one_the_reference_is_given(self):
        rows = [line for line in read("README.md").splitlines() if re.match(r"\| HLX-1\d0 \|", line)]
        self.assertEqual(rows, self.tables.rating_rows(self.models))

    def test_emulator_answers_the_ratings(self):
        for model in self.models:
            with self.subTest(model=model["name"]):
                emulator = Emulator(0, "--model=" + model["name"])
                try:
                    replies = emulator.query("VOLT? MAX", "CURR? MAX", "VOLT:PROT? MAX", "CURR:PROT? MAX")
                finally:
                    emulator.stop()
                expected = [model[f] for f in ("ratedVoltage", "ratedCurrent", "ovpMax", "ocpMax")]
                self.assertEqual([float(r) for r in replies], [float(e) for e in expected])


class Reference(unittest.TestCase):
    """The C reference as `make docs` builds it, read back from Doxygen's XML."""

    @classmethod
    def setUpClass(cls):
        if not shutil.which("doxygen"):
            raise unittest.SkipTest("doxygen is not installed (scripts/install-deps docs)")
        cls.out = tempfile.mkdtemp(prefix="halvx-docs-")
        subprocess.run([sys.executable, os.path.join(ARGS.source, "docs", "instrument-tables.py"), ARGS.source,
                        cls.out], check=True, timeout=RUN_TIMEOUT_S)
        config = read("docs", "Doxyfile") + "\nGENERATE_XML = YES\n"
        cls.doxygen = subprocess.run(["doxygen", "-"], input=config, cwd=ARGS.source, capture_output=True,
                                     text=True, env=dict(os.environ, HALVX_DOCS_OUT=cls.out),
                                     timeout=RUN_TIMEOUT_S)
        cls.functions = set(re.findall(r"HALVX_EXPORT_C\s+ViStatus\s+(halvx_\w+)\s*\(", read("include", "halvx.h")))
        cls.members = {}  # function name -> (group names, memberdef)
        xml = os.path.join(cls.out, "xml")
        for name in os.listdir(xml) if os.path.isdir(xml) else []:
            if not name.startswith("group__"):
                continue
            group = ET.parse(os.path.join(xml, name)).getroot().find("compounddef")
            for member in group.iter("memberdef"):
                if member.get("kind") == "function":
                    groups, _ = cls.members.get(member.findtext("name"), ([], None))
                    cls.members[member.findtext("name")] = (groups + [group.findtext("compoundname")], member)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_doxygen_builds_it_without_a_warning(self):
        self.assertEqual(self.doxygen.returncode, 0, self.doxygen.stderr)
        self.assertEqual(self.doxygen.stderr, "")

    def test_every_function_is_in_one_subsystem(self):
        self.assertEqual(len(self.functions), 127)
        self.assertEqual(set(self.members), self.functions, "functions outside every group, or unknown ones")
        for name, (groups, _) in sorted(self.members.items()):
            with self.subTest(function=name):
                self.assertEqual(len(groups), 1, groups)

    def test_every_real_parameter_names_its_unit(self):
        for name, (_, member) in sorted(self.members.items()):
            reals = {p.findtext("declname") for p in member.findall("param")
                     if "ViReal64" in "".join(p.find("type").itertext())}
            for item in member.iter("parameteritem"):
                parameter = item.findtext("parameternamelist/parametername")
                if parameter not in reals:
                    continue
                text = " ".join("".join(item.find("parameterdescription").itertext()).split())
                with self.subTest(function=name, parameter=parameter):
                    self.assertRegex(text, r"\((V|A|s|ms)\)")

    def test_every_status_list_points_at_errors_md(self):
        for name, (_, member) in sorted(self.members.items()):
            returns = [s for s in member.iter("simplesect") if s.get("kind") == "return"]
            with self.subTest(function=name):
                self.assertEqual(len(returns), 1)
                refs = [r.get("refid") for r in returns[0].iter("ref")]
                self.assertIn("md_docs_errors", refs)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--include-dir")
    parser.add_argument("--library-dir")
    parser.add_argument("--sim")
    parser.add_argument("--cflags", default="")
    parser.add_argument("group")
    parser.add_argument("rest", nargs="*")
    ARGS, _ = parser.parse_known_args()
    for name in ("source", "include_dir", "library_dir", "sim"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    if ARGS.group == "run-in-namespace":
        return run_in_namespace(ARGS.rest[0], ARGS.rest[1:])
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped and result.testsRun == len(result.skipped) else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""halvx installed as a user installs it, then used from outside the source tree: `make install`
into a prefix (plain and staged with DESTDIR) with the examples built by pkg-config and by
find_package alone and run against the installed halvx-sim; the Python package into a fresh
virtual environment with nothing downloaded; its build backend's archives; the .deb installed with
dpkg and removed again.

    install_test.py --source DIR --build DIR [--python PYTHON] GROUP

GROUP is the name of one test class below (CTest runs each as its own test). Exit code 77 means
skipped.
"""
import argparse
import base64
import csv
import fcntl
import hashlib
import io
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

ARGS = None
SKIP = 77

# Variables that would let a test pass for the wrong reason (a library found through the
# environment rather than the run path, a package from the source tree) or steer make and pip.
DROPPED_ENV = ("LD_LIBRARY_PATH", "LD_PRELOAD", "HALVX_LIBRARY", "HALVX_RESOURCE", "PYTHONPATH", "PYTHONHOME",
               "VIRTUAL_ENV", "PKG_CONFIG_PATH", "PKG_CONFIG_LIBDIR", "PKG_CONFIG_SYSROOT_DIR",
               "CMAKE_PREFIX_PATH", "MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR", "PREFIX", "BUILD",
               "CMAKE_FLAGS")

# The simulated session every Python check runs; prints what it saw as JSON.
PYTHON_SESSION = r"""
import json, halvx
from halvx import _library
with halvx.Driver("TCPIP0::127.0.0.1::5025::SOCKET", simulate=True, driver_setup="Model=HLX-130") as drv:
    drv.output.voltage_level = 12.5
    seen = {"file": halvx.__file__, "library": _library.load_library().path, "version": halvx.__version__,
            "model": drv.identity.instrument_model, "voltage": drv.output.voltage_level}
print(json.dumps(seen))
"""


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV and not k.startswith("PIP_")}
    env.update(extra)
    return env


def run(cmd, *, env=None, cwd=None, timeout=300):
    """Runs a command; a failure raises with everything it printed."""
    r = subprocess.run([str(c) for c in cmd], env=env if env is not None else clean_env(), cwd=cwd,
                       capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise AssertionError("%s exited %d\nstdout:\n%s\nstderr:\n%s" %
                             (" ".join(str(c) for c in cmd), r.returncode, r.stdout[-4000:], r.stderr[-4000:]))
    return r


def make(*targets, **variables):
    """The project's Makefile, as a user runs it, on this test's build folder."""
    assigns = ["%s=%s" % kv for kv in variables.items()]
    return run(["make", "--no-print-directory", "-C", ARGS.source, *targets, "BUILD=%s" % ARGS.build, *assigns])


def python_site(prefix):
    version = run([ARGS.python, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"]).stdout.strip()
    return Path(prefix) / "lib" / ("python%s" % version) / "dist-packages"


class Emulator:
    """One halvx-sim on a free loopback port, its raw socket only."""

    def __init__(self, program, env):
        self.proc = subprocess.Popen([str(program), "--port=0", "--portmapper=none"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.resource = None
        deadline = time.monotonic() + 10
        while self.resource is None and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.5)
            if not ready:
                continue
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("READY socket "):
                self.resource = "TCPIP0::127.0.0.1::%s::SOCKET" % line.strip().rsplit(":", 1)[1]
        if self.resource is None:
            self.stop()
            raise AssertionError("%s did not report its socket: %s" % (program, self.proc.stderr.read()))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class ClientChecks(unittest.TestCase):
    """What a client of an installed halvx does: compile with pkg-config, compile with
    find_package, run the installed programs, import the Python package."""

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="halvx-install-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def resolved_library(self, program):
        """Where the loader finds libhalvx.so.1 for a program, with a clean environment."""
        out = run(["ldd", program]).stdout
        m = re.search(r"libhalvx\.so\.1 => (not found|\S+)", out)
        self.assertIsNotNone(m, "%s does not load libhalvx.so.1:\n%s" % (program, out))
        self.assertNotEqual(m.group(1), "not found", "%s finds no libhalvx.so.1 by itself:\n%s" % (program, out))
        return os.path.realpath(m.group(1))

    def check_programs(self, bindir, libdir):
        """The installed programs load the installed library by their run path alone (halvx-sim
        links none of the driver: it is checked by running it)."""
        for name in ("halvx", "halvx-regsvr"):
            with self.subTest(program=name):
                self.assertEqual(self.resolved_library(bindir / name),
                                 os.path.realpath(libdir / "libhalvx.so.1"))
        identity = json.loads(run([bindir / "halvx", "--json", "--simulate", "identity"]).stdout)
        self.assertTrue(identity["simulate"])

    def check_pkg_config_client(self, pc_env, expected_prefix, sim, rpath=None):
        """hello_c.c, copied out of the tree, built with nothing but pkg-config (and a run path to
        the prefix's library, as a user of a private prefix adds), run live."""
        env = clean_env(**pc_env)
        self.assertEqual(run(["pkg-config", "--variable=prefix", "halvx"], env=env).stdout.strip(),
                         expected_prefix)
        flags = run(["pkg-config", "--cflags", "--libs", "halvx"], env=env).stdout.split()
        source = self.work / "hello_c.c"
        shutil.copy(Path(ARGS.source) / "examples" / "hello_c.c", source)
        program = self.work / "hello_c"
        link = ["-Wl,-rpath,%s" % rpath] if rpath else []
        run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", "-o", program, source, *flags, *link], cwd=self.work)
        out = run([program, sim.resource], cwd=self.work).stdout
        self.assertIn("5.000 V, 0.500 A", out)

    def check_cmake_client(self, prefix_path, sim):
        """examples/, copied out of the tree, configured with find_package(halvx) alone: the imported
        target alone makes the C++ compile C++20."""
        source = self.work / "examples"
        shutil.copytree(Path(ARGS.source) / "examples", source)
        build = self.work / "examples-build"
        run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_PREFIX_PATH=%s" % prefix_path,
             "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], cwd=self.work)
        run(["cmake", "--build", build], cwd=self.work)
        commands = json.loads((build / "compile_commands.json").read_text())
        cpp = [c["command"] for c in commands if c["file"].endswith("hello_cpp.cpp")]
        self.assertEqual(len(cpp), 1, commands)
        self.assertRegex(cpp[0], r"-std=(gnu|c)\+\+20\b")
        for program, expected in (("halvx-hello-c", "5.000 V, 0.500 A"), ("halvx-hello-cpp", "output: ")):
            with self.subTest(program=program):
                out = run([build / program, sim.resource], cwd=self.work).stdout
                self.assertIn(expected, out)

    def check_python(self, python, site, library, extra_env=None):
        """A simulated session from the Python package in `site` (PYTHONPATH; None: the
        interpreter's own), which must load `library`. Returns what the session saw."""
        env = clean_env(**(extra_env or {}))
        if site is not None:
            env["PYTHONPATH"] = str(site)
        seen = json.loads(run([python, "-c", PYTHON_SESSION], env=env, cwd=self.work).stdout)
        if site is not None:
            self.assertEqual(os.path.realpath(seen["file"]),
                             os.path.realpath(Path(site) / "halvx" / "__init__.py"))
        self.assertEqual(os.path.realpath(seen["library"]), os.path.realpath(library))
        self.assertEqual(seen["model"], "HLX-130")
        self.assertEqual(seen["voltage"], 12.5)
        return seen


class Install(ClientChecks):
    """make install PREFIX=..., with and without DESTDIR."""

    def check_tree(self, root):
        for relative in ("include/halvx.h", "include/halvx/halvx.hpp", "lib/libhalvx.so.1", "lib/libhalvx.so",
                         "lib/pkgconfig/halvx.pc", "lib/cmake/halvx/halvxConfig.cmake",
                         "lib/cmake/halvx/halvxConfigVersion.cmake", "lib/cmake/halvx/halvxTargets.cmake",
                         "bin/halvx", "bin/halvx-sim"):
            with self.subTest(file=relative):
                self.assertTrue((root / relative).exists(), "%s missing" % (root / relative))

    def test_prefix(self):
        prefix = self.work / "prefix"
        make("install", PREFIX=prefix)
        self.check_tree(prefix)
        self.check_programs(prefix / "bin", prefix / "lib")
        with Emulator(prefix / "bin" / "halvx-sim", clean_env()) as sim:
            self.check_pkg_config_client({"PKG_CONFIG_LIBDIR": str(prefix / "lib" / "pkgconfig")},
                                         str(prefix), sim, rpath=prefix / "lib")
            self.check_cmake_client(prefix, sim)
        # Found beside the package: prefix/lib/python3.X/dist-packages/halvx -> prefix/lib.
        self.check_python(ARGS.python, python_site(prefix), prefix / "lib" / "libhalvx.so.1")

    def test_destdir(self):
        # The final prefix does not exist: everything must land under DESTDIR and work from there.
        prefix = Path("/opt/halvx-install-test-%d" % os.getpid())
        stage = self.work / "stage"
        make("install", PREFIX=prefix, DESTDIR=stage)
        self.assertFalse(prefix.exists(), "make install wrote outside DESTDIR")
        root = Path(str(stage) + str(prefix))
        self.check_tree(root)
        self.assertIn("prefix=%s\n" % prefix, (root / "lib/pkgconfig/halvx.pc").read_text())
        self.check_programs(root / "bin", root / "lib")
        with Emulator(root / "bin" / "halvx-sim", clean_env()) as sim:
            # pkg-config puts the sysroot before every path, the prefix variable included.
            self.check_pkg_config_client({"PKG_CONFIG_LIBDIR": str(root / "lib" / "pkgconfig"),
                                          "PKG_CONFIG_SYSROOT_DIR": str(stage)},
                                         str(root), sim, rpath=root / "lib")
            self.check_cmake_client(root, sim)
        self.check_python(ARGS.python, python_site(root), root / "lib" / "libhalvx.so.1")


def tree_listing(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*")
                  if "__pycache__" not in p.parts and ".pytest_cache" not in p.parts)


class PythonVenv(ClientChecks):
    """The documented command: a fresh virtual environment, pip install --no-index ./python."""

    def test_offline_install_into_a_fresh_venv(self):
        r = subprocess.run([ARGS.python, "-c", "import ensurepip, venv"], capture_output=True)
        if r.returncode != 0:
            skip("%s has no venv/ensurepip (Debian: python3-venv)" % ARGS.python)
        package_source = Path(ARGS.source) / "python"
        before = tree_listing(package_source)
        venv = self.work / "venv"
        run([ARGS.python, "-m", "venv", venv], cwd=self.work)
        pip = [venv / "bin" / "python", "-m", "pip", "--disable-pip-version-check", "--no-input"]
        # PIP_CONFIG_FILE: no user or site configuration can add an index back.
        env = clean_env(PIP_CONFIG_FILE=os.devnull, PYTHONDONTWRITEBYTECODE="1")
        run([*pip, "install", "--no-index", package_source], env=env, cwd=self.work)
        self.assertEqual(tree_listing(package_source), before, "building left files in the source tree")

        library = {"HALVX_LIBRARY": ARGS.library}
        site = run([venv / "bin" / "python", "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                   cwd=self.work).stdout.strip()
        seen = self.check_python(venv / "bin" / "python", None, ARGS.library, library)
        self.assertTrue(seen["file"].startswith(site + os.sep), seen["file"])
        self.assertTrue(Path(site, "halvx", "py.typed").is_file())
        shown = run([*pip, "show", "halvx"], env=env, cwd=self.work).stdout
        self.assertIn("Version: %s\n" % seen["version"], shown)

        # Editable: the environment imports the source tree itself.
        run([*pip, "install", "--no-index", "--editable", package_source], env=env, cwd=self.work)
        seen = self.check_python(venv / "bin" / "python", None, ARGS.library, library)
        self.assertEqual(os.path.realpath(seen["file"]), str(package_source.resolve() / "halvx" / "__init__.py"))
        run([*pip, "uninstall", "--yes", "halvx"], env=env, cwd=self.work)
        r = subprocess.run([venv / "bin" / "python", "-c", "import halvx"], env=clean_env(), cwd=self.work,
                           capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0, "halvx still importable after uninstall")
        self.assertEqual(tree_listing(package_source), before, "the editable install left files in the tree")


class PythonBackend(unittest.TestCase):
    """The in-tree build backend: what pip gets from it must be a well-formed wheel and sdist."""

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, str(Path(ARGS.source) / "python" / "build_backend"))
        import halvx_build
        cls.backend = halvx_build

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="halvx-backend-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
        self.addCleanup(os.environ.pop, "SOURCE_DATE_EPOCH", None)

    def build(self, hook, *args):
        out = self.work / ("out-%d" % len(list(self.work.iterdir())))
        out.mkdir()
        return out / getattr(self.backend, hook)(str(out), *args)

    def test_wheel_record_matches_its_files(self):
        wheel = self.build("build_wheel")
        self.assertEqual(wheel.name, "halvx-%s-py3-none-any.whl" % self.backend.Project().version)
        with zipfile.ZipFile(wheel) as z:
            names = z.namelist()
            record_name = next(n for n in names if n.endswith(".dist-info/RECORD"))
            rows = list(csv.reader(io.StringIO(z.read(record_name).decode())))
            self.assertEqual(sorted(r[0] for r in rows), sorted(names))
            for path, digest, size in rows:
                with self.subTest(file=path):
                    if path == record_name:
                        self.assertEqual((digest, size), ("", ""))
                        continue
                    data = z.read(path)
                    expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
                    self.assertEqual(digest, "sha256=" + expected)
                    self.assertEqual(int(size), len(data))
            package = sorted("halvx/" + p.name for p in (Path(ARGS.source) / "python" / "halvx").iterdir()
                             if p.is_file() and p.suffix != ".pyc")
            self.assertEqual(sorted(n for n in names if n.startswith("halvx/")), package)
            metadata = z.read(record_name.replace("RECORD", "METADATA")).decode()
        init = (Path(ARGS.source) / "python" / "halvx" / "__init__.py").read_text()
        version = re.search(r'^__version__ = "([^"]+)"', init, re.M).group(1)
        self.assertIn("\nVersion: %s\n" % version, metadata, "pyproject.toml and halvx.__version__ disagree")
        self.assertIn("Name: halvx\n", metadata)
        self.assertIn("Description-Content-Type: text/markdown\n", metadata)

    def test_builds_are_reproducible(self):
        for hook in ("build_wheel", "build_sdist"):
            with self.subTest(hook=hook):
                self.assertEqual(self.build(hook).read_bytes(), self.build(hook).read_bytes())

    def test_wheel_from_the_sdist_equals_the_wheel_from_the_tree(self):
        # What a frontend does with an sdist: unpack it and run the backend it carries.
        sdist = self.build("build_sdist")
        with tarfile.open(sdist) as tar:
            top = {n.split("/")[0] for n in tar.getnames()}
            self.assertEqual(top, {sdist.name[:-len(".tar.gz")]})
            if hasattr(tarfile, "data_filter"):
                tar.extractall(self.work / "unpacked", filter="data")
            else:
                tar.extractall(self.work / "unpacked")
        unpacked = self.work / "unpacked" / top.pop()
        self.assertTrue((unpacked / "PKG-INFO").is_file())
        out = self.work / "from-sdist"
        out.mkdir()
        code = ("import sys; sys.path.insert(0, 'build_backend'); import halvx_build; "
                "print(halvx_build.build_wheel(sys.argv[1]))")
        name = run([sys.executable, "-c", code, out], cwd=unpacked,
                   env=clean_env(SOURCE_DATE_EPOCH="1700000000")).stdout.strip()
        with zipfile.ZipFile(out / name) as a, zipfile.ZipFile(self.build("build_wheel")) as b:
            self.assertEqual(sorted(a.namelist()), sorted(b.namelist()))
            for n in a.namelist():
                self.assertEqual(a.read(n), b.read(n), n)

    def test_refuses_what_it_cannot_build(self):
        good = (Path(ARGS.source) / "python" / "pyproject.toml").read_text()
        cases = [
            ("no [project]", good.replace("[project]", "[projekt]"), "no [project]"),
            ("dynamic metadata", good.replace('version = "', 'dynamic = ["readme"]\nversion = "'), "dynamic"),
            ("unknown field", good.replace("[project]", "[project]\nscripts = { a = 'b:c' }"), "scripts"),
            ("no package list", good.replace("packages = [", "pkgs = ["), "packages"),
            ("package without __init__", good.replace('packages = ["halvx"]', 'packages = ["nothere"]'),
             "nothere"),
            ("bad name", good.replace('name = "halvx"', 'name = "hal vx"'), "name"),
            ("broken TOML", good + "\n[project\n", "cannot read"),
        ]
        for label, text, message in cases:
            with self.subTest(case=label):
                root = self.work / label.replace(" ", "-")
                shutil.copytree(Path(ARGS.source) / "python" / "halvx", root / "halvx")
                shutil.copy(Path(ARGS.source) / "python" / "README.md", root)
                (root / "pyproject.toml").write_text(text)
                with self.assertRaises(self.backend.BuildError) as caught:
                    self.backend.Project(root)
                self.assertIn(message, str(caught.exception))


def dpkg_busy():
    """True when another process holds dpkg's lock (apt running): the test must not wait or fight."""
    for lock in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
        try:
            with open(lock, "a") as f:
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                fcntl.lockf(f, fcntl.LOCK_UN)
        except FileNotFoundError:
            continue
        except OSError:
            return True
    return False


def package_state(name):
    """dpkg's state of a package: installed, config-files, not-installed ... ("" when unknown)."""
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True)
    words = r.stdout.split()
    return words[2] if r.returncode == 0 and len(words) == 3 else ""


def skip(reason):
    raise unittest.SkipTest(reason)


class DebianPackage(ClientChecks):
    """make deb, then the package installed with dpkg, used, and removed."""

    PACKAGE = "halvx"

    def test_install_use_remove(self):
        if os.geteuid() != 0:
            skip("installing a .deb needs root")
        if not shutil.which("dpkg") or not shutil.which("dpkg-deb"):
            skip("dpkg is not available")
        if package_state(self.PACKAGE) not in ("", "not-installed", "config-files"):
            skip("a halvx package is installed on this machine; the test leaves it alone")
        # Files of a `make install PREFIX=/usr` that dpkg would take over and then remove.
        for path in ("/usr/bin/halvx", "/usr/bin/halvx-sim", "/usr/lib/libhalvx.so.1", "/usr/include/halvx.h"):
            if os.path.lexists(path):
                skip("%s exists outside any package; the test will not replace it" % path)

        out = make("deb").stdout
        debs = sorted(Path(ARGS.build).glob("%s_*.deb" % self.PACKAGE), key=lambda p: p.stat().st_mtime)
        self.assertTrue(debs, "make deb made no package:\n" + out)
        deb = debs[-1]
        contents = run(["dpkg-deb", "--contents", deb]).stdout
        for path in ("./usr/bin/halvx", "./usr/bin/halvx-sim", "./usr/lib/libhalvx.so.1", "./usr/include/halvx.h",
                     "./usr/include/halvx/halvx.hpp", "./usr/lib/pkgconfig/halvx.pc",
                     "./usr/lib/cmake/halvx/halvxConfig.cmake",
                     "./usr/lib/python3/dist-packages/halvx/__init__.py"):
            with self.subTest(file=path):
                self.assertRegex(contents, r"\s%s(\s|$)" % re.escape(path))
        depends = run(["dpkg-deb", "--field", deb, "Depends"]).stdout
        self.assertIn("libtirpc", depends)

        if dpkg_busy():
            skip("dpkg is busy (another package operation is running)")
        r = subprocess.run(["dpkg", "--install", str(deb)], capture_output=True, text=True, timeout=300,
                           env=clean_env(DEBIAN_FRONTEND="noninteractive"))
        self.addCleanup(self.remove)
        if r.returncode != 0 and "lock" in r.stderr:
            skip("dpkg is busy: " + r.stderr.strip())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

        help_text = run(["/usr/bin/halvx", "--help"]).stdout
        self.assertIn("Subcommands:", help_text)
        self.check_programs(Path("/usr/bin"), Path("/usr/lib"))
        with Emulator("/usr/bin/halvx-sim", clean_env()) as sim:
            self.check_pkg_config_client({}, "/usr", sim)
        self.check_python("/usr/bin/python3", None, "/usr/lib/libhalvx.so.1")

        self.remove()
        self.assertIn(package_state(self.PACKAGE), ("", "not-installed"))
        for path in ("/usr/bin/halvx", "/usr/lib/libhalvx.so.1", "/usr/lib/python3/dist-packages/halvx"):
            self.assertFalse(os.path.lexists(path), "%s left after dpkg --purge" % path)

    def remove(self):
        # Purged, not only removed: the machine is left as it was, with no record of the package.
        if package_state(self.PACKAGE) not in ("", "not-installed"):
            run(["dpkg", "--purge", self.PACKAGE], env=clean_env(DEBIAN_FRONTEND="noninteractive"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--library", required=True, help="the build's libhalvx.so")
    parser.add_argument("--python", default="/usr/bin/python3", help="Debian's interpreter")
    parser.add_argument("group")
    ARGS = parser.parse_args()
    ARGS.source = os.path.realpath(ARGS.source)
    ARGS.build = os.path.realpath(ARGS.build)
    ARGS.library = os.path.realpath(ARGS.library)
    for tool in ("make", "cmake", "ninja", "cc", "pkg-config", "ldd"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            sys.exit(SKIP)
    group = globals().get(ARGS.group)
    if not (isinstance(group, type) and issubclass(group, unittest.TestCase)):
        parser.error("unknown group %s" % ARGS.group)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(group)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIP)


if __name__ == "__main__":
    main()

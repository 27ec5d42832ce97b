#!/usr/bin/env python3
"""The halvx command-line tool as a user runs it: argument errors, every sub-command against
halvx-sim over the raw socket, JSON output parsed back, exit codes; the example programs; the
monitor's chart in headless Chromium.

    cli_test.py --halvx BIN --sim BIN [--hello-c BIN --hello-cpp BIN] GROUP

GROUP is the name of one test class below (CTest runs each as its own test). Exit code 77 means
skipped.
"""
import argparse
import csv
import json
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

ARGS = None
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXIT_OK, EXIT_DRIVER, EXIT_USAGE, EXIT_FAILURE = 0, 1, 2, 3


class Emulator:
    """One halvx-sim on a free loopback port, its raw socket only."""

    def __init__(self, *extra):
        self.proc = subprocess.Popen([ARGS.sim, "--port=0", "--portmapper=none", *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = None
        deadline = time.monotonic() + 10
        while self.port is None and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.5)
            if not ready:
                continue
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("READY socket "):
                self.port = line.strip().rsplit(":", 1)[1]
        if self.port is None:
            self.stop()
            raise RuntimeError("halvx-sim did not report its socket")
        self.resource = "TCPIP0::127.0.0.1::%s::SOCKET" % self.port

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def send_to(port, *messages):
    """Messages to halvx-sim over a connection of their own, to set faults and state behind the
    tool's back; returns once the emulator has taken them (its SIM:FAULT? query answers even when
    faults hold back every other reply)."""
    with socket.create_connection(("127.0.0.1", int(port)), timeout=10) as connection:
        connection.sendall(b"".join(m.encode() + b"\n" for m in (*messages, "SIM:FAULT?")))
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = connection.recv(4096)
            if not chunk:
                raise RuntimeError("halvx-sim closed the connection")
            reply += chunk


def halvx(*args, env=None):
    full_env = dict(os.environ)
    full_env.pop("HALVX_RESOURCE", None)
    full_env.update(env or {})
    return subprocess.run([ARGS.halvx, *args], capture_output=True, text=True, timeout=60, env=full_env)


class HalvxCase(unittest.TestCase):
    def ok(self, *args, env=None):
        r = halvx(*args, env=env)
        self.assertEqual(r.returncode, EXIT_OK, "halvx %s\nstdout: %s\nstderr: %s" % (" ".join(args), r.stdout, r.stderr))
        return r

    def json(self, *args, env=None):
        return json.loads(self.ok("--json", *args, env=env).stdout)


class Usage(HalvxCase):
    """Argument errors never reach the driver and end with the usage code."""

    def test_help_lists_the_commands(self):
        r = halvx("--help")
        self.assertEqual(r.returncode, EXIT_OK)
        for command in ("identity", "get", "set", "measure", "memory", "status", "trigger", "raw", "errors",
                        "shell", "reset", "self-test", "monitor", "ramp", "sequence", "config", "discover",
                        "register", "unregister"):
            self.assertIn(command, r.stdout)

    def test_version_names_the_tool_and_the_library(self):
        r = self.ok("--version")
        self.assertRegex(r.stdout, r"^halvx \d+\.\d+\.\d+ \(libhalvx driver revision \d+(\.\d+)+\)\n$")
        # The tool's version is the project's: the one in CMakeLists.txt, not a copy.
        with open(os.path.join(REPO, "CMakeLists.txt")) as f:
            project = re.search(r"project\(halvx VERSION (\S+)", f.read()).group(1)
        self.assertEqual(r.stdout.split()[1], project)
        self.assertEqual(self.json("--version"), {"halvx": project, "driver_revision": r.stdout.split()[-1].rstrip(")")})

    def test_sub_command_help_shows_the_global_options(self):
        for command in (["set"], ["monitor"], ["memory", "save"], ["shell"]):
            with self.subTest(command=command):
                text = self.ok(*command, "--help").stdout
                self.assertIn("Global options:", text)
                for option in ("--resource", "--simulate", "--timeout", "--json", "--verbose"):
                    self.assertIn(option, text)
        # What set checks is said in its help, with every rated setting named.
        text = self.ok("set", "--help").stdout
        for name in ("voltage", "current", "ovp", "ocp", "triggered-voltage", "triggered-current"):
            self.assertRegex(text, r"\b%s\b" % re.escape(name))
        self.assertIn("nothing is sent", text)

    def test_usage_errors(self):
        cases = [
            ([], "no sub-command"),
            (["frobnicate"], "unknown sub-command"),
            (["--simulate", "memory", "save", "4"], "memory out of range"),
            (["--simulate", "memory", "save"], "memory number missing"),
            (["--simulate", "memory"], "memory action missing"),
            (["--simulate", "measure", "watts"], "unknown quantity"),
            (["--simulate", "get", "nosuch"], "unknown setting"),
            (["--simulate", "get"], "nothing to get"),
            (["--simulate", "set", "voltage"], "value missing"),
            (["--simulate", "set", "voltage", "twelve"], "not a number"),
            (["--simulate", "set", "output", "maybe"], "not a boolean"),
            (["--simulate", "set", "pon-state", "sometimes"], "not a choice"),
            (["--simulate", "set", "model", "HLX-999"], "read-only"),
            (["--simulate", "--timeout", "0", "identity"], "time-out out of range"),
            (["--simulate", "monitor", "--interval", "0"], "interval out of range"),
            (["--simulate", "monitor", "--duration", "100000"], "duration out of range"),
            (["--simulate", "trigger", "fire"], "unknown trigger action"),
            (["--simulate", "raw", "write"], "message missing"),
            (["identity"], "no resource"),
            (["config", "add", "only-a-name"], "resource missing"),
        ]
        for args, why in cases:
            with self.subTest(why=why):
                r = halvx(*args)
                self.assertEqual(r.returncode, EXIT_USAGE, "%s: %s %s" % (why, r.stdout, r.stderr))
                self.assertTrue(r.stderr.strip(), why)
                # With --json, whichever part of the tool finds the mistake, stdout holds the error object.
                r = halvx("--json", *args)
                self.assertEqual(r.returncode, EXIT_USAGE, why)
                error = json.loads(r.stdout)["error"]
                self.assertEqual(error["kind"], "usage error", why)
                self.assertTrue(error["message"], why)

    def test_setting_list_names_types_and_values(self):
        rows = self.json("get", "--list")["settings"]
        by_name = {row["name"]: row for row in rows}
        self.assertEqual(by_name["voltage"]["type"], "real")
        self.assertEqual(by_name["voltage"]["unit"], "V")
        self.assertEqual(by_name["pon-state"]["values"], "safe|auto|force")
        self.assertEqual(by_name["model"]["access"], "r")
        text = self.ok("set", "--list").stdout
        self.assertIn("trigger-source", text)
        self.assertIn("immediate|bus", text)


class DriverErrors(HalvxCase):
    """A driver error ends with its own code and shows the IVI-C status in hex and the message."""

    def test_unreachable_instrument(self):
        # Port 9 on loopback: nothing listens there in a test environment.
        r = halvx("-r", "TCPIP0::127.0.0.1::9::SOCKET", "--timeout", "2000", "identity")
        self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)
        self.assertRegex(r.stderr.splitlines()[0],
                         r"^halvx: [a-z /-]+: TCPIP0::127\.0\.0\.1::9::SOCKET: \S.* \([A-Z_]+, 0x[0-9A-F]{8}\)$")
        r = halvx("--json", "-r", "TCPIP0::127.0.0.1::9::SOCKET", "identity")
        self.assertEqual(r.returncode, EXIT_DRIVER)
        error = json.loads(r.stdout)["error"]
        self.assertRegex(error["status"], r"^0x[0-9A-F]{8}$")
        self.assertLess(error["code"], 0)
        self.assertTrue(error["message"])

    def test_bad_option_string(self):
        r = halvx("--simulate", "--options", "Simulate=maybe", "identity")
        self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)
        self.assertRegex(r.stderr, r"^halvx: bad option: simulated instrument: .*'maybe'.* "
                                   r"\(HALVX_ERROR_BAD_OPTION_VALUE, 0xBFFA004C\)\n$")

    def test_every_status_has_its_row(self):
        # The tool's tables name each failing status of halvx.h and of the VISA layer once; a
        # status missing there would print as a bare "driver error".
        def read(*path):
            with open(os.path.join(REPO, *path)) as f:
                return f.read()
        header = set(re.findall(r"#define (HALVX_ERROR_\w+) ", read("include", "halvx.h") +
                                read("include", "halvx", "extensions.h")))
        visa = set(re.findall(r"inline constexpr HRESULT (VI_ERROR_\w+) =", read("src", "platform", "visa", "visa_status.h")))
        rows = [name for table in ("status_kinds.cpp", "visa_status_kinds.cpp")
                for name in re.findall(r"^ +HX_ROW\((\w+),", read("tools", "halvx", table), re.M)]
        self.assertEqual(len(rows), len(set(rows)), "a status has two rows")
        self.assertEqual(set(rows), header | visa)

    def test_simulated_session(self):
        identity = self.json("--simulate", "identity")
        self.assertTrue(identity["simulate"])
        self.assertTrue(identity["model"].startswith("HLX-"))
        measured = self.json("--simulate", "measure")
        self.assertIsInstance(measured["voltage"], float)


class Live(HalvxCase):
    """Every instrument sub-command against halvx-sim over the raw socket."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Emulator("--model=HLX-120")

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def run_json(self, *args):
        return self.json("-r", self.sim.resource, *args)

    def run_ok(self, *args):
        return self.ok("-r", self.sim.resource, *args)

    def setUp(self):
        self.run_ok("--reset", "raw", "write", "*CLS;:SIM:FAULT:CLE;:SIM:SELF 0")

    def test_identity(self):
        identity = self.run_json("--id-query", "identity")
        self.assertEqual(identity["manufacturer"], "Tarnell")
        self.assertEqual(identity["model"], "HLX-120")
        self.assertEqual(identity["firmware"], "1.04")
        self.assertEqual(identity["resource"], self.sim.resource)
        self.assertFalse(identity["simulate"])
        self.assertTrue(identity["driver_revision"])
        text = self.run_ok("identity").stdout
        self.assertRegex(text, r"model\s+HLX-120")

    def test_set_get_and_measure(self):
        changed = self.run_json("set", "voltage", "12", "current", "1.5", "output", "on")
        self.assertEqual(changed, {"voltage": 12.0, "current": 1.5, "output": True})
        self.assertEqual(self.run_json("get", "voltage", "output", "pon-state"),
                         {"voltage": 12.0, "output": True, "pon-state": "safe"})
        # 10 ohms: constant voltage, 1.2 A.
        measured = self.run_json("measure")
        self.assertAlmostEqual(measured["voltage"], 12.0, places=3)
        self.assertAlmostEqual(measured["current"], 1.2, places=3)
        self.assertAlmostEqual(self.run_json("measure", "current")["current"], 1.2, places=3)
        self.assertEqual(list(self.run_json("measure", "voltage")), ["voltage"])
        # Text shows each quantity at its resolution, with its unit.
        self.assertRegex(self.run_ok("get", "voltage", "current", "watchdog", "io-timeout").stdout,
                         r"^voltage +12\.000 V\ncurrent +1\.5000 A\nwatchdog +0 s\nio-timeout +\d+ ms\n$")
        self.assertRegex(self.run_ok("measure").stdout, r"^voltage +12\.000 V\ncurrent +1\.2000 A\n$")
        every = self.run_json("get", "--all")
        self.assertEqual(every["trigger-source"], "immediate")
        self.assertEqual(every["one-control"], "master")

    def test_numbers_are_rounded_to_their_resolution(self):
        self.run_ok("set", "voltage", "12.34567", "current", "1.234567")
        self.assertEqual(self.run_json("get", "voltage", "current"), {"voltage": 12.346, "current": 1.2346})
        self.assertRegex(self.run_ok("get", "voltage").stdout, r"voltage +12\.346 V")
        self.run_ok("memory", "save", "1")
        self.assertRegex(self.run_ok("memory", "preview", "1").stdout,
                         r"voltage +12\.346 V\ncurrent +1\.2346 A\novp +\d+\.\d{3} V\nocp +\d+\.\d{4} A\n")

    def test_status_decodes_the_bits(self):
        self.run_ok("set", "voltage", "12", "current", "1.5", "output", "on")
        status = self.run_json("status")
        cv = status["operation_condition"]
        self.assertTrue(cv["value"] & 256)
        self.assertIn({"bit": 8, "value": 256, "name": "CV constant voltage"}, cv["bits"])
        text = self.run_ok("status").stdout
        self.assertRegex(text, r"operation_condition\s+256\s+= CV constant voltage")

    def test_over_voltage_trip_and_clear(self):
        self.run_ok("set", "voltage", "12", "current", "1.5", "output", "on")
        self.run_ok("set", "ovp", "10")
        protection = self.run_json("protection")
        self.assertTrue(protection["over_voltage_tripped"])
        status = self.run_json("status")
        self.assertIn("OV over-voltage", [b["name"] for b in status["questionable_condition"]["bits"]])
        self.assertFalse(self.run_json("get", "output")["output"])
        self.run_ok("set", "ovp", "20")
        cleared = self.run_json("protection", "clear")
        self.assertTrue(cleared["cleared"])
        self.assertFalse(cleared["over_voltage_tripped"])
        self.assertTrue(self.run_json("set", "output", "on")["output"])

    def test_bus_trigger_step(self):
        self.run_ok("set", "voltage", "2", "trigger-source", "bus", "triggered-voltage", "5")
        self.assertEqual(self.run_json("trigger", "initiate"), {"trigger": "initiate"})
        status = self.run_json("status")
        self.assertIn("WTG waiting for trigger", [b["name"] for b in status["operation_condition"]["bits"]])
        self.run_ok("trigger", "send")
        self.assertEqual(self.run_json("get", "voltage")["voltage"], 5.0)
        self.run_ok("trigger", "initiate")
        self.run_ok("trigger", "abort")
        status = self.run_json("status")
        self.assertNotIn("WTG waiting for trigger", [b["name"] for b in status["operation_condition"]["bits"]])

    def test_memory_round_trip(self):
        self.run_ok("set", "voltage", "7", "current", "0.7")
        self.assertEqual(self.run_json("memory", "save", "2"), {"memory": 2, "saved": True})
        self.run_ok("set", "voltage", "1", "current", "0.1")
        preview = self.run_json("memory", "preview", "2")
        self.assertEqual((preview["voltage"], preview["current"]), (7.0, 0.7))
        self.run_ok("memory", "recall", "2")
        self.assertEqual(self.run_json("get", "voltage", "current"), {"voltage": 7.0, "current": 0.7})

    def test_raw_and_error_queue(self):
        self.assertEqual(self.run_json("raw", "write", "VOLT 3.5"), {"sent": "VOLT 3.5", "errors": []})
        self.assertEqual(self.run_ok("raw", "query", "VOLT?").stdout, "3.5\n")
        self.assertEqual(self.run_json("raw", "query", "VOLT?;CURR?")["reply"], "3.5;5")
        # Nothing to read on a fresh connection: a time-out, reported as a driver error.
        r = halvx("-r", self.sim.resource, "--timeout", "300", "raw", "read")
        self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)
        self.assertRegex(r.stderr, r"^halvx: [a-z -]+: \S+: raw read: .* \([A-Z_]+, 0x[0-9A-F]{8}\)\n")
        # What the instrument refuses comes back with the raw message, and as a driver-level failure.
        r = halvx("--json", "-r", self.sim.resource, "raw", "write", "BOGUS:CMD;:VOLT 999")
        self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)
        errors = json.loads(r.stdout)["errors"]
        self.assertEqual([e["code"] for e in errors], [-113])
        self.assertIn("Undefined header", errors[0]["message"])
        self.assertIn("instrument error -113", r.stderr)
        r = halvx("-r", self.sim.resource, "raw", "query", "VOLT 999;VOLT?")
        self.assertEqual((r.returncode, r.stdout), (EXIT_DRIVER, "3.5\n"))
        self.assertIn("-222", r.stderr)
        # raw read what its messages left: the queue is empty now.
        self.assertEqual(self.run_json("errors"), {"errors": []})
        self.assertEqual(self.run_ok("errors").stdout, "no errors\n")

    def test_reset_and_self_test(self):
        self.run_ok("set", "voltage", "9")
        self.assertEqual(self.run_json("reset"), {"reset": True, "defaults": False})
        self.assertEqual(self.run_json("get", "voltage")["voltage"], 0.0)
        self.assertTrue(self.run_json("self-test")["passed"])
        self.run_ok("raw", "write", "SIM:SELF 1")
        r = halvx("--json", "-r", self.sim.resource, "self-test")
        self.assertEqual(r.returncode, EXIT_FAILURE, r.stderr)
        self.assertFalse(json.loads(r.stdout)["passed"])

    def test_monitor_writes_csv_and_svg(self):
        self.run_ok("set", "voltage", "12", "current", "1.5", "output", "on")
        with tempfile.TemporaryDirectory(prefix="halvx-cli-") as work:
            csv_path, svg_path = os.path.join(work, "m.csv"), os.path.join(work, "m.svg")
            lines = [json.loads(line) for line in self.run_ok(
                "--json", "monitor", "--interval", "0.05", "--duration", "0.3", "--csv", csv_path, "--svg", svg_path
            ).stdout.splitlines()]
            summary = lines[-1]["summary"]
            self.assertEqual(summary["stopped"], "duration")
            self.assertEqual([list(line) for line in lines[:-1]], [["sample"]] * summary["samples"])
            self.assertGreaterEqual(summary["samples"], 2)
            self.assertLessEqual(summary["samples"], 7)
            self.assertAlmostEqual(summary["voltage"]["mean"], 12.0, places=3)
            with open(csv_path, newline="") as f:
                rows = list(csv.DictReader(f))
            self.assertEqual(len(rows), summary["samples"])
            self.assertEqual(list(rows[0]), ["time_s", "timestamp_utc", "voltage_V", "current_A", "power_W"])
            times = [float(r["time_s"]) for r in rows]
            self.assertEqual(times, sorted(times))
            self.assertAlmostEqual(float(rows[-1]["current_A"]), 1.2, places=3)
            root = ET.parse(svg_path).getroot()
            ns = "{http://www.w3.org/2000/svg}"
            self.assertEqual(len(root.findall(ns + "polyline")), 2)
            labels = [t.text for t in root.iter(ns + "text")]
            for label in ("Time (s)", "Voltage (V)", "Current (A)"):
                self.assertIn(label, labels)
            r = halvx("-r", self.sim.resource, "monitor", "--duration", "0.1", "--csv", os.path.join(work, "no/such/dir.csv"))
            self.assertEqual(r.returncode, EXIT_FAILURE)


class FailureKinds(HalvxCase):
    """Each kind of failure as one line on stderr that names the kind, the resource, what the tool
    was doing and the reason, with the status's name and code in hex, and a hint line where one
    helps; with --json the same as an error object on stdout. Exit code 1."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Emulator()
        cls.resource = cls.sim.resource

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        send_to(self.sim.port, "SIM:FAULT:CLE", "*RST", "*CLS")

    def fails(self, *args, env=None):
        """The failure of halvx ARGS: its stderr lines, and the error object of the same run with --json."""
        r = halvx(*args, env=env)
        self.assertEqual((r.returncode, r.stdout), (EXIT_DRIVER, ""), r.stderr)
        j = halvx("--json", *args, env=env)
        self.assertEqual(j.returncode, EXIT_DRIVER, j.stderr)
        self.assertEqual(j.stderr, r.stderr)
        return r.stderr.splitlines(), json.loads(j.stdout)["error"]

    def assertFailure(self, lines, error, kind, resource, operation, reason, name, status, hint=None):
        """lines and error name the failure; reason is a pattern, hint one that the hint line holds."""
        doing = re.escape(operation + ": ") if operation else ""
        self.assertRegex(lines[0], "^halvx: %s: %s: %s%s \\(%s, %s\\)$" % (
            re.escape(kind), re.escape(resource), doing, reason, name, status))
        self.assertEqual((error["kind"], error["resource"], error.get("operation"), error["name"], error["status"]),
                         (kind, resource, operation, name, status))
        self.assertRegex(error["message"], reason)
        if hint is None:
            self.assertEqual(len(lines), 1, lines)
            self.assertNotIn("hint", error)
        else:
            self.assertEqual(len(lines), 2, lines)
            self.assertRegex(lines[1], "^halvx: hint: .*" + hint)
            self.assertRegex(error["hint"], hint)

    def test_refused_connection(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as bound:
            bound.bind(("127.0.0.1", 0))  # bound, not listening: connections are refused
            resource = "TCPIP0::127.0.0.1::%d::SOCKET" % bound.getsockname()[1]
            lines, error = self.fails("-r", resource, "identity")
        self.assertFailure(lines, error, "connection failed", resource, None, ".*[Rr]efused.*",
                           "HALVX_ERROR_IO_GENERAL", "0xBFFA4214", hint="on and reachable")

    def test_unknown_resource(self):
        with tempfile.TemporaryDirectory(prefix="halvx-cli-kinds-") as work:
            env = {"IVI_CONFIG_STORE": os.path.join(work, "IviConfigurationStore.xml")}
            for resource in ("FOO::bar", "TCPIP0::127.0.0.1::notaport::SOCKET", "no-such-supply"):
                with self.subTest(resource=resource):
                    lines, error = self.fails("-r", resource, "identity", env=env)
                    self.assertFailure(lines, error, "unknown resource", resource, None, r"\S.*",
                                       "HALVX_ERROR_RESOURCE_UNKNOWN", "0xBFFA0060", hint="halvx config list")

    def test_timeouts(self):
        # Mid-session: a read with nothing to read.
        lines, error = self.fails("-r", self.resource, "--timeout", "300", "raw", "read")
        self.assertFailure(lines, error, "time-out", self.resource, "raw read", r".*\b300 ms\b.*",
                           "VI_ERROR_TMO", "0xBFFF0015", hint="--timeout")
        # While opening: an instrument that has stopped answering (its first query times out; with
        # the status check on, the driver reports the check's failure as the instrument's error) ...
        send_to(self.sim.port, "SIM:FAULT:NOR ON")
        lines, error = self.fails("-r", self.resource, "--timeout", "300", "--options", "QueryInstrStatus=false", "identity")
        self.assertFailure(lines, error, "time-out", self.resource, None, r"\S.*", "VI_ERROR_TMO", "0xBFFF0015",
                           hint="--timeout")
        send_to(self.sim.port, "SIM:FAULT:CLE")
        # ... and a connect that nobody answers (the listener's backlog is full).
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(0)
            port = listener.getsockname()[1]
            with socket.create_connection(("127.0.0.1", port), timeout=5):
                resource = "TCPIP0::127.0.0.1::%d::SOCKET" % port
                lines, error = self.fails("-r", resource, "--timeout", "300", "identity")
        self.assertFailure(lines, error, "time-out", resource, None, r"\S.*", "HALVX_ERROR_IO_TIMEOUT", "0xBFFA4215",
                           hint="--timeout")

    def test_rejected_query_reports_the_instrument_error_without_waiting(self):
        started = time.monotonic()
        lines, error = self.fails("-r", self.resource, "--timeout", "20000", "raw", "query", "FOO?")
        # Both runs together well inside one time-out.
        self.assertLess(time.monotonic() - started, 15)
        self.assertFailure(lines, error, "query rejected", self.resource, "raw query FOO?", "-113, Undefined header",
                           "HALVX_ERROR_INSTRUMENT_STATUS", "0xBFFA0001")
        self.assertEqual(error["instrument_errors"], [{"code": -113, "message": "Undefined header"}])

    def test_slow_replies_are_still_replies(self):
        # A reply that cannot be the status register's waits as long as the time-out allows ...
        send_to(self.sim.port, "VOLT 3.5", "SIM:FAULT:DEL 700")
        self.assertEqual(self.ok("-r", self.resource, "--timeout", "5000", "raw", "query", "VOLT?").stdout, "3.5\n")
        # ... and one that could be is taken as the reply when the register's value comes close behind.
        send_to(self.sim.port, "SIM:FAULT:DEL 100")
        self.assertEqual(self.ok("-r", self.resource, "raw", "query", "OUTP?").stdout, "0\n")

    def test_settings_conflict_while_the_protection_is_tripped(self):
        self.ok("-r", self.resource, "set", "voltage", "12", "current", "1.5", "output", "on")
        self.ok("-r", self.resource, "set", "ovp", "10")  # below the output: trips
        lines, error = self.fails("-r", self.resource, "set", "output", "on")
        self.assertFailure(lines, error, "instrument error", self.resource, "setting output", "-221, Settings conflict",
                           "HALVX_ERROR_INSTRUMENT_STATUS", "0xBFFA0001",
                           hint=re.escape("over-voltage protection has tripped") + ".*`halvx protection clear`")
        self.assertEqual(error["instrument_errors"], [{"code": -221, "message": "Settings conflict"}])
        # Cleared, the instrument's refusals come without the hint (a watchdog delay it has no step for;
        # the tool checks only the ratings).
        self.ok("-r", self.resource, "set", "ovp", "20")
        self.ok("-r", self.resource, "protection", "clear")
        lines, error = self.fails("-r", self.resource, "set", "watchdog", "7")
        self.assertFailure(lines, error, "instrument error", self.resource, "setting watchdog",
                           "-224, Illegal parameter value", "HALVX_ERROR_INSTRUMENT_STATUS", "0xBFFA0001")


class Config(HalvxCase):
    """The configuration store commands, and a logical name opening a session."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="halvx-cli-config-")
        self.env = {"IVI_CONFIG_STORE": os.path.join(self.work, "store", "IviConfigurationStore.xml")}
        self.sim = Emulator()

    def tearDown(self):
        self.sim.stop()
        shutil.rmtree(self.work)

    def test_add_use_show_remove(self):
        listed = self.json("config", "list", env=self.env)
        self.assertFalse(listed["present"])
        self.assertEqual(listed["logical_names"], [])
        added = self.json("config", "add", "bench-psu", self.sim.resource, "--description", "bench supply", env=self.env)
        self.assertEqual(added["session"], "bench-psu")
        self.assertTrue(os.path.exists(self.env["IVI_CONFIG_STORE"]))
        self.ok("config", "add", "sim-psu", "TCPIP0::192.0.2.1::5025::SOCKET", "--session", "simulated",
                "--simulate", "--driver-setup", "Model=HLX-150", env=self.env)
        listed = self.json("config", "list", env=self.env)
        self.assertTrue(listed["present"])
        self.assertEqual([(n["name"], n["session"], n["resource"]) for n in listed["logical_names"]],
                         [("bench-psu", "bench-psu", self.sim.resource),
                          ("sim-psu", "simulated", "TCPIP0::192.0.2.1::5025::SOCKET")])
        shown = self.json("config", "show", "sim-psu", env=self.env)
        self.assertEqual((shown["session"], shown["module"], shown["simulate"], shown["driver_setup"]),
                         ("simulated", "halvx", True, "Model=HLX-150"))
        # The driver opens what the names stand for.
        identity = self.json("-r", "bench-psu", "identity", env=self.env)
        self.assertEqual((identity["logical_name"], identity["resource"], identity["model"]),
                         ("bench-psu", self.sim.resource, "HLX-120"))
        identity = self.json("-r", "sim-psu", "identity", env=self.env)
        self.assertEqual((identity["simulate"], identity["model"]), (True, "HLX-150"))
        # Duplicates, unknown names.
        r = halvx("config", "add", "bench-psu", "TCPIP0::h::5025::SOCKET", env=self.env)
        self.assertEqual(r.returncode, EXIT_FAILURE)
        self.assertIn("already exists", r.stderr)
        self.assertEqual(self.json("config", "remove", "bench-psu", env=self.env)["removed"], "bench-psu")
        self.assertEqual(halvx("config", "show", "bench-psu", env=self.env).returncode, EXIT_FAILURE)
        self.assertEqual(halvx("config", "remove", "bench-psu", env=self.env).returncode, EXIT_FAILURE)
        self.assertEqual([n["name"] for n in self.json("config", "list", env=self.env)["logical_names"]], ["sim-psu"])

    def test_safety_envelope_in_the_store(self):
        self.ok("config", "add", "bench-psu", self.sim.resource, env=self.env)
        shown = self.json("config", "envelope", "bench-psu", "--max-voltage", "12", "--max-current", "1.5",
                          "--output-allowed", "false", "--safe-state", "true", "--ramp-rate", "2", env=self.env)
        self.assertEqual(shown["envelope"], {"MaxVoltage": 12.0, "MaxCurrent": 1.5, "OutputAllowed": False,
                                             "SafeState": True, "SafeStateRampRate": 2.0})
        self.assertEqual(self.json("config", "envelope", "bench-psu", "--max-voltage", "10", env=self.env)
                         ["envelope"]["MaxVoltage"], 10.0)
        self.ok("set", "voltage", "3", "-r", "bench-psu", env=self.env)
        # Refused with the limit and its source named, and nothing reaches the instrument.
        for args, text in [
                (("set", "voltage", "15"), "Voltage level 15 V is above the safety envelope's maximum voltage 10 V "
                                           "(set by the configuration store, driver session 'bench-psu')"),
                (("set", "output", "on"), "the safety envelope does not allow the output on"),
                (("-o", "DriverSetup=SafetyMaxVoltage=5", "set", "voltage", "8"),
                 "Voltage level 8 V is above the safety envelope's maximum voltage 5 V (set by DriverSetup of the "
                 "option string)")]:
            with self.subTest(args=args):
                r = halvx("-r", "bench-psu", *args, env=self.env)
                self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)
                self.assertIn(text, r.stderr)
                self.assertIn("HALVX_ERROR_SAFETY_ENVELOPE", r.stderr)
        got = self.json("-r", "bench-psu", "get", "voltage", "output", env=self.env)
        self.assertEqual((got["voltage"], got["output"]), (3.0, False))
        # Malformed values change nothing.
        for bad in (("--max-voltage", "12V"), ("--output-allowed", "maybe"), ("--ramp-rate", "0")):
            with self.subTest(bad=bad):
                r = halvx("config", "envelope", "bench-psu", *bad, env=self.env)
                self.assertEqual(r.returncode, EXIT_USAGE, r.stderr)
        self.assertEqual(self.json("config", "envelope", "bench-psu", env=self.env)["envelope"]["MaxVoltage"], 10.0)
        self.assertTrue(self.json("config", "envelope", "bench-psu", "--clear", env=self.env)["cleared"])
        self.assertEqual(self.json("config", "envelope", "bench-psu", env=self.env)["envelope"], {})
        self.ok("-r", "bench-psu", "set", "voltage", "15", env=self.env)

    def test_broken_store_named_explicitly(self):
        os.makedirs(os.path.dirname(self.env["IVI_CONFIG_STORE"]))
        with open(self.env["IVI_CONFIG_STORE"], "w") as f:
            f.write("<IviConfigStore><unterminated>")
        r = halvx("--json", "config", "list", env=self.env)
        self.assertEqual(r.returncode, EXIT_FAILURE)
        self.assertRegex(json.loads(r.stdout)["error"]["status"], r"^0x8004910")


class Registration(HalvxCase):
    """register / unregister through the module's entry points, into a private registry."""

    def test_register_and_unregister_for_the_user(self):
        with tempfile.TemporaryDirectory(prefix="halvx-cli-reg-") as work:
            env = {"HALVX_REGISTRY": work}
            self.assertEqual(self.json("register", "--user", env=env), {"registered": True, "scope": "user"})
            written = [os.path.join(d, f) for d, _, files in os.walk(work) for f in files]
            self.assertTrue(written, "nothing written to the registry folder")
            self.assertTrue(any(os.path.getsize(p) > 0 for p in written))
            self.assertEqual(self.json("unregister", "--user", env=env), {"unregistered": True, "scope": "user"})


class Examples(unittest.TestCase):
    """The example programs, simulated and against halvx-sim."""

    def test_examples(self):
        if not ARGS.hello_c or not ARGS.hello_cpp:
            self.skipTest("examples not given")
        sim = Emulator()
        try:
            for program in (ARGS.hello_c, ARGS.hello_cpp):
                for args in ([], [sim.resource]):
                    with self.subTest(program=os.path.basename(program), live=bool(args)):
                        r = subprocess.run([program, *args], capture_output=True, text=True, timeout=60)
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                        self.assertRegex(r.stdout, r"\d+\.\d{3} V, \d+\.\d{3} A")
            r = subprocess.run([ARGS.hello_c, sim.resource], capture_output=True, text=True, timeout=60)
            self.assertIn("model HLX-120: 5.000 V, 0.500 A; error queue: 0", r.stdout)
        finally:
            sim.stop()


class HostileInstrument(unittest.TestCase):
    """An instrument whose replies carry escape sequences, NULs, C1 controls and bytes that are not
    UTF-8: the tool shows all of it escaped and loses none of it. In text mode no control byte
    reaches the terminal; JSON stays valid UTF-8 and gives the text back exactly (a byte that is no
    UTF-8 becomes U+FFFD)."""

    MANUFACTURER = b"Evil\x1b[31mCorp"
    MODEL = b"HLX\x1b]0;pwned\x07-130"
    SERIAL = b"SN\x00X"
    FIRMWARE = b"1.0\xc2\x9b2J"
    RAW = b"A\x1b[2J\x00B\\C\xff\r\n"
    ERROR = b'-100,"Bad\x1b[5m thing\x07"\n'

    @classmethod
    def setUpClass(cls):
        cls.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        cls.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        cls.server.bind(("127.0.0.1", 0))
        cls.server.listen(8)
        cls.server.settimeout(0.2)
        cls.stopping = threading.Event()
        cls.thread = threading.Thread(target=cls.serve, daemon=True)
        cls.thread.start()
        cls.resource = "TCPIP0::127.0.0.1::%d::SOCKET" % cls.server.getsockname()[1]

    @classmethod
    def tearDownClass(cls):
        cls.stopping.set()
        cls.thread.join(timeout=10)
        cls.server.close()

    @classmethod
    def serve(cls):
        while not cls.stopping.is_set():
            try:
                connection, _ = cls.server.accept()
            except socket.timeout:
                continue
            threading.Thread(target=cls.answer, args=(connection,), daemon=True).start()

    @classmethod
    def answer(cls, connection):
        # Each connection is a fresh instrument: one error in its queue, then none.
        errors = [cls.ERROR]
        pending = b""
        with connection:
            connection.settimeout(30)
            while True:
                try:
                    data = connection.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                pending += data
                while b"\n" in pending:
                    message, pending = pending.split(b"\n", 1)
                    reply = None
                    if message == b"*IDN?":
                        reply = b",".join([cls.MANUFACTURER, cls.MODEL, cls.SERIAL, cls.FIRMWARE]) + b"\n"
                    elif message in (b":SYST:ERR?", b"SYST:ERR?"):
                        reply = errors.pop(0) if errors else b'0,"No error"\n'
                    elif message == b"RAW?":
                        reply = cls.RAW
                    elif message.endswith(b"?"):
                        reply = b"0\n"
                    if reply is not None:
                        connection.sendall(reply)

    def run_halvx(self, *args):
        env = dict(os.environ)
        env.pop("HALVX_RESOURCE", None)
        return subprocess.run([ARGS.halvx, "-r", self.resource, "--timeout", "5000", *args], capture_output=True,
                              timeout=60, env=env)

    def assertNoControlBytes(self, output, what):
        for byte in output:
            self.assertFalse(byte < 0x20 and byte not in b"\n" or byte == 0x7F, "%s: raw control byte 0x%02X in %r" %
                             (what, byte, output))
        text = output.decode("utf-8")  # strictly: no stray bytes reach the terminal either
        self.assertNotRegex(text, "[\x80-\x9f]", "%s: C1 control in %r" % (what, text))

    def test_identity_as_text_and_json(self):
        r = self.run_halvx("identity")
        self.assertEqual(r.returncode, EXIT_OK, r.stderr)
        self.assertNoControlBytes(r.stdout, "identity")
        self.assertIn(b"Evil\\x1B[31mCorp", r.stdout)
        self.assertIn(b"HLX\\x1B]0;pwned\\x07-130", r.stdout)
        self.assertIn(b"1.0\\xC2\\x9B2J", r.stdout)
        r = self.run_halvx("--json", "identity")
        self.assertEqual(r.returncode, EXIT_OK, r.stderr)
        self.assertNoControlBytes(r.stdout, "identity --json")
        identity = json.loads(r.stdout.decode("utf-8"))
        self.assertEqual(identity["manufacturer"], self.MANUFACTURER.decode())
        self.assertEqual(identity["model"], self.MODEL.decode())
        self.assertEqual(identity["firmware"], self.FIRMWARE.decode())

    def test_id_query_failure_names_the_model_escaped(self):
        r = self.run_halvx("--id-query", "identity")
        self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)
        self.assertNoControlBytes(r.stderr, "id query failure")
        # Escaped once, by the driver; the tool leaves the driver's escapes as they are.
        self.assertIn(b"Unrecognized model: HLX\\x1B]0;pwned\\x07-130.", r.stderr)

    def test_raw_reply_and_instrument_errors(self):
        r = self.run_halvx("raw", "query", "RAW?")
        self.assertEqual(r.returncode, EXIT_DRIVER, r.stderr)  # the queued instrument error
        self.assertNoControlBytes(r.stdout, "raw reply")
        self.assertNoControlBytes(r.stderr, "raw errors")
        self.assertEqual(r.stdout, b"A\\x1B[2J\\x00B\\\\C\\xFF\n")
        self.assertIn(b"instrument error -100, Bad\\x1B[5m thing\\x07", r.stderr)
        r = self.run_halvx("--json", "raw", "query", "RAW?")
        self.assertNoControlBytes(r.stdout, "raw reply --json")
        result = json.loads(r.stdout.decode("utf-8"))
        self.assertEqual(result["reply"], "A\x1b[2J\x00B\\C\ufffd")
        self.assertEqual(result["errors"], [{"code": -100, "message": "Bad\x1b[5m thing\x07"}])
        r = self.run_halvx("errors")
        self.assertEqual(r.returncode, EXIT_OK, r.stderr)
        self.assertNoControlBytes(r.stdout, "errors")
        self.assertEqual(r.stdout, b"-100  Bad\\x1B[5m thing\\x07\n")


class Chart(HalvxCase):
    """The monitor's SVG in headless Chromium; the screenshot is kept when HALVX_CLI_RENDER_DIR is set."""

    def test_chart_renders(self):
        chromium = shutil.which("chromium")
        if not chromium:
            raise unittest.SkipTest("chromium is not installed")
        sim = Emulator("--load=8")
        try:
            self.ok("-r", sim.resource, "set", "voltage", "6", "current", "1", "output", "on")
            with tempfile.TemporaryDirectory(prefix="halvx-cli-chart-") as work:
                svg = os.path.join(work, "monitor.svg")
                png = os.path.join(work, "monitor.png")
                self.ok("-r", sim.resource, "monitor", "--interval", "0.02", "--duration", "0.4", "--svg", svg,
                        "--title", "halvx monitor test chart")
                r = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                    "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                    "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                                    "--hide-scrollbars", "--window-size=900,480", "--screenshot=" + png,
                                    "file://" + svg], capture_output=True, text=True, timeout=90)
                self.assertEqual(r.returncode, 0, r.stderr[-2000:])
                with open(png, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
                self.assertGreater(os.path.getsize(png), 5000)
                keep = os.environ.get("HALVX_CLI_RENDER_DIR")
                if keep:
                    os.makedirs(keep, exist_ok=True)
                    shutil.copy(svg, keep)
                    shutil.copy(png, keep)
        finally:
            sim.stop()


# One line of the I/O log: time stamp, resource, direction, what.
LOG_LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) (\S+) (->|<-|--) (.*)$")


def log_entries(text):
    """The I/O log's lines in text, as (time, resource, direction, what); other lines are left out."""
    return [m.groups() for m in map(LOG_LINE.match, text.splitlines()) if m]


def sent(entries):
    """The messages a log shows sent, unquoted (escapes kept)."""
    return [re.match(r'^"(.*)" \(\d+ bytes?\)$', what).group(1) for _, _, d, what in entries if d == "->"]


class IoLog(HalvxCase):
    """The I/O log: -v shows every message with time stamps; HALVX_IO_LOG and the hvx_ functions
    switch it on for any program, C included."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Emulator()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_verbose_shows_the_traffic_with_time_stamps(self):
        r = self.ok("-r", self.sim.resource, "-v", "set", "voltage", "5")
        self.assertEqual(r.stdout, "voltage  5.000 V\n")
        lines = r.stderr.splitlines()
        entries = log_entries(r.stderr)
        self.assertEqual(len(entries), len(lines), "every line on stderr is one of the log's: %s" % r.stderr)
        self.assertEqual({e[1] for e in entries}, {self.sim.resource})
        times = [e[0] for e in entries]
        self.assertEqual(times, sorted(times))
        self.assertEqual((entries[0][2:], entries[-1][2:]), (("--", "open: VI_SUCCESS"), ("--", "close: VI_SUCCESS")))
        messages = sent(entries)
        self.assertIn(r"VOLT 5\n", messages)
        self.assertIn(r"*IDN?\n", messages)
        # Each query's reply follows it: the identity, and the voltage read back.
        received = [what for _, _, d, what in entries if d == "<-"]
        self.assertTrue(any(w.startswith('"Tarnell,HLX-120,') for w in received), received)
        self.assertIn(r'"5\n" (2 bytes, term char)', received)
        # With --json, stdout stays one JSON document.
        r = self.ok("-r", self.sim.resource, "--json", "--verbose", "measure")
        self.assertEqual(set(json.loads(r.stdout)), {"voltage", "current"})
        self.assertTrue(any(m.startswith("MEAS") for m in sent(log_entries(r.stderr))), r.stderr)

    def test_failures_and_control_characters(self):
        r = halvx("-r", self.sim.resource, "-v", "--timeout", "300", "raw", "read")
        self.assertEqual(r.returncode, EXIT_DRIVER)
        self.assertRegex(r.stderr, r'(?m) <- "" \(0 bytes\) VI_ERROR_TMO: .*300 ms')
        r = halvx("-r", self.sim.resource, "-v", "raw", "write", "VOLT 1\x1b[2J\x07")
        self.assertNotIn("\x1b", r.stderr)
        self.assertIn(r'-> "VOLT 1\x1B[2J\x07\n" (12 bytes)', r.stderr)

    def test_environment_variable(self):
        with tempfile.TemporaryDirectory(prefix="halvx-cli-log-") as work:
            path = os.path.join(work, "io.log")
            for _ in range(2):  # appended, not replaced
                self.assertEqual(self.ok("-r", self.sim.resource, "identity", env={"HALVX_IO_LOG": path}).stderr, "")
            with open(path) as f:
                text = f.read()
            entries = log_entries(text)
            self.assertEqual(len(entries), len(text.splitlines()))
            self.assertEqual([e[3] for e in entries].count("open: VI_SUCCESS"), 2)
            self.assertEqual(sent(entries).count(r"*IDN?\n"), 2)
            r = self.ok("-r", self.sim.resource, "identity", env={"HALVX_IO_LOG": "stderr"})
            self.assertIn(r"*IDN?\n", sent(log_entries(r.stderr)))
            # A file that cannot be opened is said once, and the command still works.
            r = self.ok("-r", self.sim.resource, "identity", env={"HALVX_IO_LOG": os.path.join(work, "no", "io.log")})
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
            self.assertRegex(r.stderr, r"^halvx: HALVX_IO_LOG: cannot open .*no/io\.log: No such file or directory; no I/O log\n$")

    def test_c_client(self):
        client = ARGS.io_log_client
        if not client:
            self.skipTest("no C client given")

        def run(*args, env=None):
            full_env = dict(os.environ)
            full_env.pop("HALVX_IO_LOG", None)
            full_env.update(env or {})
            r = subprocess.run([client, self.sim.resource, *args], capture_output=True, text=True, timeout=60, env=full_env)
            self.assertEqual(r.returncode, 0, "%s\n%s%s" % (args, r.stdout, r.stderr))
            return r

        r = run("handler")
        entries = log_entries(r.stdout.replace("line: ", ""))
        self.assertGreater(len(entries), 4)
        self.assertIn(r"*IDN?\n", sent(entries))
        with tempfile.TemporaryDirectory(prefix="halvx-cli-log-") as work:
            path = os.path.join(work, "c.log")
            run("file", path)
            with open(path) as f:
                first = f.read()
            # The second session ran with the log off.
            self.assertEqual([e[3] for e in log_entries(first)].count("open: VI_SUCCESS"), 1)
            env_path = os.path.join(work, "env.log")
            run("env", env={"HALVX_IO_LOG": env_path})
            with open(env_path) as f:
                self.assertIn(r"*IDN?\n", sent(log_entries(f.read())))
            # Refused with HALVX_ERROR_CANNOT_OPEN_FILE and the reason as the thread's error (the client checks).
            r = run("bad", os.path.join(work, "missing", "c.log"))
            self.assertRegex(r.stdout, r"error: .*missing/c\.log: No such file or directory")

    def test_extension_functions_are_exported(self):
        if not ARGS.library or not shutil.which("nm"):
            self.skipTest("no library or no nm")
        with open(os.path.join(REPO, "include", "halvx", "extensions.h")) as f:
            declared = set(re.findall(r"HALVX_EXPORT_C\s+ViStatus\s+(hvx_\w+)\s*\(", f.read()))
        self.assertLessEqual({"hvx_set_io_log_handler", "hvx_set_io_log_file"}, declared)
        nm = subprocess.run(["nm", "-D", "--defined-only", ARGS.library], capture_output=True, text=True, timeout=60)
        exported = {line.split()[-1] for line in nm.stdout.splitlines() if line.split() and line.split()[-1].startswith("hvx_")}
        self.assertEqual(exported, declared)


class AsFound(HalvxCase):
    """errors and status show what an earlier program left: opening for them clears nothing."""

    def setUp(self):
        self.sim = Emulator()

    def tearDown(self):
        self.sim.stop()

    def test_what_another_program_left_is_shown(self):
        send_to(self.sim.port, "FOO", "BAR 1", "VOLT 999")
        r = self.ok("-r", self.sim.resource, "-v", "--json", "status")
        self.assertNotIn(r"*CLS\n", sent(log_entries(r.stderr)))
        # No status query follows the calls: the one "*ESR?" is the reading of the register itself.
        self.assertEqual(sent(log_entries(r.stderr)).count(r"*ESR?\n"), 1, r.stderr)
        status = json.loads(r.stdout)
        self.assertEqual(status["standard_event"]["value"] & (32 | 16), 32 | 16)  # CME and EXE
        self.assertTrue(status["status_byte"]["value"] & 4)  # EAV: errors are queued
        r = self.ok("-r", self.sim.resource, "-v", "--json", "errors")
        self.assertNotIn(r"*CLS\n", sent(log_entries(r.stderr)))
        self.assertEqual([e["code"] for e in json.loads(r.stdout)["errors"]], [-113, -113, -222])
        self.assertEqual(self.json("-r", self.sim.resource, "errors"), {"errors": []})

    def test_other_commands_still_start_from_a_clear_status(self):
        send_to(self.sim.port, "FOO")
        self.ok("-r", self.sim.resource, "identity")
        self.assertEqual(self.json("-r", self.sim.resource, "errors"), {"errors": []})

    def test_a_status_check_asked_for_is_refused(self):
        for command in ("errors", "status", "shell"):
            with self.subTest(command=command):
                r = halvx("-r", self.sim.resource, "--json", "--options", "QueryInstrStatus=true", command)
                self.assertEqual(r.returncode, EXIT_USAGE, r.stderr)
                self.assertIn("QueryInstrStatus", json.loads(r.stdout)["error"]["message"])


class Ratings(HalvxCase):
    """set checks the values against the connected model's ratings before it sends any."""

    def test_one_bad_value_among_good_ones_sends_nothing(self):
        sim = Emulator("--model=HLX-130")  # 60 V, 3 A, OVP 66 V, OCP 3.3 A
        try:
            self.ok("-r", sim.resource, "set", "voltage", "1", "current", "0.5")
            r = halvx("-r", sim.resource, "-v", "set", "voltage", "12", "current", "3.5", "ovp", "20")
            self.assertEqual(r.returncode, EXIT_USAGE, r.stderr)
            failure = [line for line in r.stderr.splitlines() if not LOG_LINE.match(line)]
            self.assertEqual(failure, ["halvx: set: current 3.5 A is outside 0 to 3 A (the HLX-130's rated current); "
                                       "nothing was sent"])
            # The session opened and asked who it is, and sent no setting.
            self.assertFalse([m for m in sent(log_entries(r.stderr)) if not m.startswith(("*CLS", "*ESR?", "*IDN?"))])
            self.assertEqual(self.json("-r", sim.resource, "get", "voltage", "current", "ovp"),
                             {"voltage": 1.0, "current": 0.5, "ovp": 66.0})
            error = json.loads(halvx("-r", sim.resource, "--json", "set", "voltage", "61", "ocp", "4").stdout)["error"]
            self.assertEqual(error["kind"], "out of range")
            self.assertIn("voltage 61 V is outside 0 to 60 V", error["message"])
            self.assertIn("ocp 4 A is outside 0 to 3.3 A", error["message"])
        finally:
            sim.stop()

    def test_every_rated_setting_at_its_edges(self):
        # Simulated: the model comes from the session (DriverSetup), the check needs no instrument.
        model = ["--simulate", "--options", "DriverSetup=Model=HLX-160"]  # 300 V, 0.6 A, 330 V, 0.66 A
        cases = [("voltage", "300", "300.001"), ("current", "0.6", "0.6001"), ("ovp", "330", "330.5"),
                 ("ocp", "0.66", "0.67"), ("triggered-voltage", "0", "-0.001"), ("triggered-current", "0.6", "1")]
        for name, edge, beyond in cases:
            with self.subTest(setting=name):
                self.assertEqual(self.json(*model, "set", name, edge), {name: float(edge)})
                r = halvx(*model, "set", name, beyond)
                self.assertEqual(r.returncode, EXIT_USAGE, r.stdout + r.stderr)
                self.assertRegex(r.stderr, r"^halvx: set: %s %s [VA] is outside 0 to " % (re.escape(name), re.escape(beyond)))
        # A model whose ratings are not known: rated values are refused, others go through.
        unknown = ["--simulate", "--options", "DriverSetup=Model=XYZ-1"]
        r = halvx(*unknown, "set", "voltage", "1")
        self.assertEqual(r.returncode, EXIT_FAILURE, r.stderr)
        self.assertIn("ratings of the model 'XYZ-1' are not known", r.stderr)
        self.assertEqual(self.json(*unknown, "set", "output", "on"), {"output": True})


class Monitor(HalvxCase):
    """monitor until a signal: every sample written as it came is kept, the chart and the summary
    with charge and energy follow."""

    def setUp(self):
        self.sim = Emulator("--load=10")
        self.ok("-r", self.sim.resource, "set", "voltage", "12", "current", "1.5", "output", "on")
        self.work = tempfile.mkdtemp(prefix="halvx-cli-monitor-")

    def tearDown(self):
        self.sim.stop()
        shutil.rmtree(self.work)

    def start(self, *args):
        env = dict(os.environ)
        env.pop("HALVX_RESOURCE", None)
        return subprocess.Popen([ARGS.halvx, "-r", self.sim.resource, "monitor", "--interval", "0.05", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def read_until(self, proc, done, limit=15):
        """stdout of proc until done(text) holds (bounded in time)."""
        text = b""
        deadline = time.monotonic() + limit
        while not done(text) and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                text += chunk
        self.assertTrue(done(text), text)
        return text

    def test_sigint_keeps_every_sample_then_chart_and_summary(self):
        csv_path, svg_path = os.path.join(self.work, "m.csv"), os.path.join(self.work, "m.svg")
        proc = self.start("--json", "--csv", csv_path, "--svg", svg_path)
        try:
            before = self.read_until(proc, lambda t: t.count(b"\n") >= 3)
            proc.send_signal(signal.SIGINT)
            rest, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(proc.returncode, EXIT_OK, err)
        lines = [json.loads(line) for line in (before + rest).decode().splitlines()]
        samples, summary = [line["sample"] for line in lines[:-1]], lines[-1]["summary"]
        self.assertEqual(summary["stopped"], "signal")
        self.assertEqual(summary["samples"], len(samples))
        with open(csv_path, newline="") as f:
            rows = list(csv.DictReader(f))
        # Every sample written before the signal is in the file, and nothing else.
        self.assertEqual([r["timestamp_utc"] for r in rows], [s["timestamp"] for s in samples])
        self.assertTrue(all(abs(float(r["current_A"]) - 1.2) < 1e-3 for r in rows))
        self.assertEqual(len(ET.parse(svg_path).getroot().findall("{http://www.w3.org/2000/svg}polyline")), 2)
        # Charge and energy: trapezoids over the samples' times.
        times = [s["seconds"] for s in samples]
        amp_hours = sum((times[i] - times[i - 1]) * (samples[i]["current"] + samples[i - 1]["current"]) / 2
                        for i in range(1, len(samples))) / 3600
        watt_hours = sum((times[i] - times[i - 1]) * (samples[i]["power"] + samples[i - 1]["power"]) / 2
                         for i in range(1, len(samples))) / 3600
        self.assertAlmostEqual(summary["charge"], amp_hours, delta=2e-6)
        self.assertAlmostEqual(summary["energy"], watt_hours, delta=2e-5)
        self.assertAlmostEqual(summary["charge"], 1.2 * summary["seconds"] / 3600, delta=2e-6)
        self.assertAlmostEqual(summary["power"]["mean"], 14.4, places=2)

    def test_sigterm_in_text_mode(self):
        proc = self.start("--live")
        try:
            self.read_until(proc, lambda t: b"(2)" in t)
            proc.send_signal(signal.SIGTERM)
            out, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(proc.returncode, EXIT_OK, err)
        text = out.decode()
        self.assertRegex(text, r"(?m)^stopped +signal$")
        self.assertRegex(text, r"(?m)^charge +\d+\.\d{6} Ah$")
        self.assertRegex(text, r"(?m)^energy +\d+\.\d{6} Wh$")
        self.assertRegex(text, r"(?m)^  mean +14\.400 W$")


class Shell(HalvxCase):
    """halvx shell: through a pseudo-terminal with line editing and history, and from a pipe."""

    def setUp(self):
        self.sim = Emulator()
        self.state = tempfile.mkdtemp(prefix="halvx-cli-shell-")

    def tearDown(self):
        self.sim.stop()
        shutil.rmtree(self.state)

    def terminal(self, *args):
        """A shell on a pseudo-terminal: (pid, fd)."""
        env = dict(os.environ)
        env.pop("HALVX_RESOURCE", None)
        env.update({"TERM": "xterm", "XDG_STATE_HOME": self.state, "HOME": self.state})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.execve(ARGS.halvx, [ARGS.halvx, "-r", self.sim.resource, *args, "shell"], env)
            finally:
                os._exit(127)
        return pid, fd

    def expect(self, fd, token, limit=15):
        """What the terminal shows until token (bounded in time)."""
        text = b""
        deadline = time.monotonic() + limit
        while token not in text and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                text += chunk
        self.assertIn(token, text)
        return text

    def finish(self, pid, fd):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                os.close(fd)
                return os.waitstatus_to_exitcode(status)
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                try:
                    os.read(fd, 4096)
                except OSError:
                    pass
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        self.fail("the shell did not end")

    def test_editing_history_and_errors_on_a_terminal(self):
        prompt = b"halvx> "
        pid, fd = self.terminal("--timeout", "300")
        self.expect(fd, prompt)
        os.write(fd, b"VOLT 2.5\r")
        self.expect(fd, prompt)
        os.write(fd, b"VOLT?\r")
        self.assertIn(b"2.5\r\n", self.expect(fd, prompt))
        # A failure is one line, and the shell goes on.
        os.write(fd, b"FOO?\r")
        shown = self.expect(fd, prompt)
        self.assertEqual(shown.count(b"halvx: "), 1, shown)
        self.assertIn(b"time-out", shown)
        # Two lines back in the history: VOLT? again.
        os.write(fd, b"\x1b[A\x1b[A\r")
        self.assertIn(b"2.5\r\n", self.expect(fd, prompt))
        os.write(fd, b"\x04")  # Ctrl-D
        self.assertEqual(self.finish(pid, fd), EXIT_DRIVER)  # a line failed
        history = os.path.join(self.state, "halvx", "history")
        self.assertTrue(os.path.isfile(history))
        self.assertEqual(os.stat(os.path.dirname(history)).st_mode & 0o777, 0o700)
        # A new shell recalls the last line of the one before.
        pid, fd = self.terminal()
        self.expect(fd, prompt)
        os.write(fd, b"\x1b[A\r")
        self.assertIn(b"2.5\r\n", self.expect(fd, prompt))
        os.write(fd, b"exit\r")
        self.assertEqual(self.finish(pid, fd), EXIT_OK)

    def test_lines_from_a_pipe(self):
        send_to(self.sim.port, "FOO")  # left by another program: the shell's session keeps it
        script = "VOLT 3.25\n  VOLT?  \n\n:SYST:ERR?\nexit\nVOLT?\n"
        env = dict(os.environ, XDG_STATE_HOME=self.state)
        env.pop("HALVX_RESOURCE", None)
        r = subprocess.run([ARGS.halvx, "-r", self.sim.resource, "shell"], input=script, capture_output=True,
                           text=True, timeout=60, env=env)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (EXIT_OK, '3.25\n-113,"Undefined header"\n', ""))
        self.assertFalse(os.path.exists(os.path.join(self.state, "halvx")), "no history without a terminal")
        r = subprocess.run([ARGS.halvx, "-r", self.sim.resource, "--json", "shell"], input="VOLT?\nVOLT 1\n",
                           capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual([json.loads(line) for line in r.stdout.splitlines()],
                         [{"sent": "VOLT?", "reply": "3.25"}, {"sent": "VOLT 1"}])


class Documentation(HalvxCase):
    """The manual pages and the bash completion, against the programs' own help."""

    def test_man_pages_render_without_warnings(self):
        if not shutil.which("man"):
            self.skipTest("man is not installed")
        for program, name in ((ARGS.halvx, "halvx"), (ARGS.sim, "halvx-sim")):
            with self.subTest(page=name):
                page = os.path.join(ARGS.man_dir, name + ".1")
                self.assertTrue(os.path.isfile(page), "%s is built with the programs" % page)
                r = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, timeout=60,
                                   env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                r.stdout = re.sub(".\b", "", r.stdout)  # bold and underline, as a terminal would show them
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"):
                    self.assertRegex(r.stdout, r"(?m)^%s$" % section)
                # Every option and sub-command of the help is on the page.
                help_text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60).stdout
                page_text = re.sub(r"\s+", " ", r.stdout.replace("\u2010", "-").replace("\u2212", "-"))
                for option in set(re.findall(r"(?<![\w-])--[a-z][\w-]*", help_text)):
                    self.assertIn(option, page_text)
                if name == "halvx":
                    for command in ("identity", "set", "monitor", "shell", "config add", "memory save", "raw query"):
                        self.assertIn("halvx " + command + " [OPTIONS]", page_text)
                    for section in ("COMMANDS", "ENVIRONMENT", "EXIT STATUS"):
                        self.assertRegex(r.stdout, r"(?m)^%s$" % section)

    def test_completion_is_what_the_program_says(self):
        committed = os.path.join(REPO, "tools", "halvx", "completion", "halvx.bash")
        fresh = subprocess.run([sys.executable, os.path.join(REPO, "tools", "halvx", "man", "gen_completion.py"),
                                ARGS.halvx], capture_output=True, text=True, timeout=120)
        self.assertEqual(fresh.returncode, 0, fresh.stderr)
        with open(committed) as f:
            self.assertEqual(f.read(), fresh.stdout,
                             "tools/halvx/completion/halvx.bash is out of date: python3 tools/halvx/man/"
                             "gen_completion.py build/bin/halvx tools/halvx/completion/halvx.bash")

    def test_completion_loads_in_bash_and_completes(self):
        script = os.path.join(REPO, "tools", "halvx", "completion", "halvx.bash")
        cases = [
            (["ide"], ["identity"]),
            ([""], None),  # every sub-command
            (["memory", "s"], ["save"]),
            (["-r", "TCPIP0::h::5025::SOCKET", "--json", "mon"], ["monitor"]),
            (["monitor", "--c"], ["--csv"]),
            (["set", "--ti"], ["--timeout"]),  # global options after the command too
            (["measure", ""], ["voltage", "current", "both"]),
            (["memory", "recall", ""], ["1", "2", "3"]),
            (["get", "trigger-s"], ["trigger-source"]),
            (["set", "voltage", "12", "pon"], ["pon-state"]),
            (["set", "pon-state", ""], ["safe", "auto", "force"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                line = " ".join('"%s"' % w for w in [ARGS.halvx, *words])
                r = subprocess.run(["bash", "--norc", "--noprofile", "-c",
                                    'source "$1"; COMP_WORDS=(%s); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _halvx; '
                                    'printf "%%s\\n" "${COMPREPLY[@]}"; complete -p halvx' % line, "bash", script],
                                   capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                out = r.stdout.splitlines()
                self.assertEqual(out[-1], "complete -F _halvx halvx")
                if expected is None:
                    self.assertEqual(set(out[:-1]), {"identity", "get", "set", "measure", "memory", "status", "protection",
                                                     "trigger", "raw", "errors", "shell", "reset", "self-test", "monitor",
                                                     "ramp", "sequence", "wait", "config", "discover", "register",
                                                     "unregister"})
                else:
                    self.assertEqual(out[:-1], expected)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvx", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--hello-c")
    parser.add_argument("--hello-cpp")
    parser.add_argument("--io-log-client")
    parser.add_argument("--library")
    parser.add_argument("--man-dir")
    parser.add_argument("group")
    ARGS = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and result.testsRun == len(result.skipped):
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""halvx ramp and halvx sequence run as a user runs them, against halvx-sim over the raw socket:
timing within a stated bound, the emulator's set points along a repeated sequence (its own
traffic log), Ctrl-C (SIGINT to the child) ending at 0 V with the output off, the updating line
on a terminal, and bad input with its exit status.

    ramp_sequence_test.py --halvx BIN --sim BIN GROUP

Helpers and arguments as in cli_test.py; exit code 77 means skipped.
"""
import json
import os
import pty
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import cli_test
from cli_test import EXIT_DRIVER, EXIT_FAILURE, EXIT_OK, EXIT_USAGE, HalvxCase, halvx

EXIT_ABORTED = 4


class TrafficEmulator(cli_test.Emulator):
    """halvx-sim with its traffic log (--verbose) in a file: the commands it took, in order."""

    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix="halvx-sim-traffic-", suffix=".log")
        self.proc = subprocess.Popen([cli_test.ARGS.sim, "--port=0", "--portmapper=none", "--verbose"],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.port = None
        deadline = time.monotonic() + 10
        while self.port is None and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.5)
            if ready:
                line = self.proc.stdout.readline()
                if not line:
                    break
                if line.startswith("READY socket "):
                    self.port = line.strip().rsplit(":", 1)[1]
        if self.port is None:
            self.stop()
            raise RuntimeError("halvx-sim did not report its socket")
        self.resource = "TCPIP0::127.0.0.1::%s::SOCKET" % self.port

    def commands(self, prefix):
        """The commands received that start with prefix, in order."""
        with open(self.log.name, errors="replace") as f:
            return [m.group(1) for m in re.finditer(r"(?m)^halvx-sim: socket <- (%s.*)$" % re.escape(prefix), f.read())]

    def stop(self):
        super().stop()
        self.log.close()


def ask(port, query):
    """One query to halvx-sim over a connection of its own."""
    with socket.create_connection(("127.0.0.1", int(port)), timeout=10) as connection:
        connection.sendall(query.encode() + b"\n")
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = connection.recv(4096)
            if not chunk:
                raise RuntimeError("halvx-sim closed the connection")
            reply += chunk
    return reply.decode().strip()


class RampSequence(HalvxCase):
    def setUp(self):
        self.sim = TrafficEmulator()
        self.work = tempfile.mkdtemp(prefix="halvx-cli-sequence-")

    def tearDown(self):
        self.sim.stop()
        for name in os.listdir(self.work):
            os.unlink(os.path.join(self.work, name))
        os.rmdir(self.work)

    def file(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_ramp_timing_and_report(self):
        # Bound on a loaded two-core machine: no earlier than planned, at most 100 ms later.
        report = self.json("-r", self.sim.resource, "ramp", "2", "--rate", "10")
        self.assertEqual((report["from"], report["to"], report["reached"]), (0.0, 2.0, 2.0))
        self.assertEqual((report["steps"], report["steps_planned"]), (10, 10))
        self.assertEqual(report["planned"], 0.2)
        self.assertGreaterEqual(report["end_drift"], 0)
        self.assertLessEqual(report["end_drift"], 0.1)
        self.assertFalse(report["aborted"])
        self.assertEqual(ask(self.sim.port, "VOLT?"), "2")
        # Ten steps of 0.2 V went out, in order, up to exactly 2 V.
        self.assertEqual(self.sim.commands("VOLT ")[-10:], ["VOLT %g" % (0.2 * k) for k in range(1, 11)])
        self.ok("-r", self.sim.resource, "set", "current", "1.5")
        report = self.json("-r", self.sim.resource, "ramp", "--current", "0.5", "--rate", "5", "--period", "0.05")
        self.assertEqual((report["from"], report["reached"], report["steps"]), (1.5, 0.5, 4))
        self.assertEqual(ask(self.sim.port, "CURR?"), "0.5")

    def test_sequence_with_repeats_sets_each_step(self):
        path = self.file("steps.csv", "voltage,current,dwell,ramp\n3,1,0.05,\n5,0.5,0.02,100\n1,0.25,0,\n")
        r = self.ok("-r", self.sim.resource, "sequence", "run", path, "--repeat", "2")
        lines = [line for line in r.stdout.splitlines() if re.match(r"step \d+/", line)]
        self.assertEqual([line.split(":")[0] for line in lines],
                         ["step %d/3 pass %d/2" % (s, p) for p in (1, 2) for s in (1, 2, 3)])
        self.assertRegex(r.stdout, r"(?m)^steps_done +6$")
        self.assertRegex(r.stdout, r"(?m)^passes_done +2$")
        # The output was off: 0 V and on first, then each step's current limit and voltage.
        self.assertEqual(self.sim.commands("OUTP ")[-1:], ["OUTP 1"])
        self.assertEqual(self.sim.commands("CURR ")[-6:], ["CURR 1", "CURR 0.5", "CURR 0.25"] * 2)
        # The ramp from 3 V to 5 V at 100 V/s is one 20 ms step: the voltages are the steps'.
        volts = self.sim.commands("VOLT ")
        self.assertEqual(volts[volts.index("VOLT 0"):],
                         ["VOLT 0", "VOLT 3", "VOLT 5", "VOLT 1", "VOLT 3", "VOLT 5", "VOLT 1"])
        self.assertEqual((ask(self.sim.port, "VOLT?"), ask(self.sim.port, "CURR?"), ask(self.sim.port, "OUTP?")),
                         ("1", "0.25", "1"))
        lines = [json.loads(line) for line in
                 self.ok("-r", self.sim.resource, "--json", "sequence", "run", path).stdout.splitlines()]
        self.assertEqual([line["step"]["step"] for line in lines[:-1]], [1, 2, 3])
        self.assertEqual(lines[-1]["report"]["steps_done"], 3)

    def start(self, *args):
        env = dict(os.environ)
        env.pop("HALVX_RESOURCE", None)
        return subprocess.Popen([cli_test.ARGS.halvx, "-r", self.sim.resource, *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def wait_for(self, proc, token, limit=15):
        text = b""
        deadline = time.monotonic() + limit
        while token not in text and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                text += chunk
        self.assertIn(token, text)
        return text

    def test_sigint_aborts_into_the_safe_state(self):
        for args, token in ((["sequence", "run", self.file("long.csv", "voltage,current,dwell\n4,1,0.05\n6,1,60\n"),
                              "--repeat", "0", "--safe-rate", "50"], b"step 2/2"),
                            (["ramp", "12", "--rate", "1", "--safe-rate", "50"], None)):
            with self.subTest(command=args[0]):
                proc = self.start(*args)
                try:
                    if token:
                        before = self.wait_for(proc, token)
                    else:
                        # The ramp prints nothing until its first second: wait for the emulator instead.
                        deadline = time.monotonic() + 15
                        while float(ask(self.sim.port, "VOLT?")) < 0.3 and time.monotonic() < deadline:
                            time.sleep(0.05)
                        before = b""
                    proc.send_signal(signal.SIGINT)
                    out, err = proc.communicate(timeout=30)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                self.assertEqual(proc.returncode, EXIT_ABORTED, err)
                text = (before + out).decode()
                self.assertRegex(text, r"(?m)^aborted +true$")
                self.assertRegex(text, r"(?m)^safe_state +true$")
                self.assertIn(b"aborted; the output is in the safe state (0 V, output off)", err)
                self.assertEqual((ask(self.sim.port, "VOLT?"), ask(self.sim.port, "OUTP?")), ("0", "0"))
                # Down in steps, not at once: the safe state ramps.
                self.assertGreater(len([c for c in self.sim.commands("VOLT ")[-5:] if c != "VOLT 0"]), 1)

    def test_updating_line_on_a_terminal(self):
        env = dict(os.environ)
        env.pop("HALVX_RESOURCE", None)
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.execve(cli_test.ARGS.halvx, [cli_test.ARGS.halvx, "-r", self.sim.resource, "ramp", "1", "--rate",
                                                "2"], env)
            finally:
                os._exit(127)
        text = b""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                text += chunk
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), EXIT_OK, text)
        # One line redrawn in place (carriage returns, no line per step), then the report.
        self.assertGreater(text.count(b"\r" + b"step "), 2, text)
        self.assertIn(b"step 25/25", text)
        self.assertRegex(text.decode(), r"reached +1\.000 V")

    def test_bad_input(self):
        bad = self.file("bad.csv", "voltage,current,dwell\n1,1,1\n2,x,1\n")
        cases = [
            (["ramp", "2"], EXIT_USAGE, "--rate is required"),
            (["ramp", "2", "--rate", "0"], EXIT_USAGE, "'0' is not a number above 0"),
            (["ramp", "--", "-1", "--rate", "1"], EXIT_USAGE, "'-1' is not a number of 0 or more"),
            (["ramp", "2", "--rate", "1", "--period", "20"], EXIT_USAGE, "--period"),
            (["sequence", "run", bad, "--repeat", "-1"], EXIT_USAGE, "--repeat"),
            (["sequence"], EXIT_USAGE, "A subcommand is required"),
            (["sequence", "run", bad], EXIT_FAILURE, bad + ":3: bad number 'x' for current"),
            (["sequence", "run", os.path.join(self.work, "none.csv")], EXIT_FAILURE, "No such file or directory"),
            (["ramp", "200", "--rate", "10"], EXIT_DRIVER, "above the instrument's maximum of"),
        ]
        before = len(self.sim.commands("VOLT "))
        for args, code, says in cases:
            with self.subTest(args=args):
                r = halvx("-r", self.sim.resource, *args)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(says, r.stderr)
        self.assertEqual(len(self.sim.commands("VOLT ")), before, "nothing was sent")


def main():
    parser = cli_test.argparse.ArgumentParser()
    parser.add_argument("--halvx", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("group")
    cli_test.ARGS = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[cli_test.ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and result.testsRun == len(result.skipped):
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""halvx wait and halvx monitor --events against halvx-sim over the raw socket: a request's status
byte decoded, an operation complete after a triggered step, the time-out's own exit status.

    monitor_test.py --halvx BIN --sim BIN GROUP

GROUP is the name of one test class below (CTest runs each as its own test), or CLASS.test_name. Exit code 77 means
skipped. The emulator and the helpers are cli_test.py's.
"""
import argparse
import json
import os
import select
import signal
import subprocess
import sys
import time
import unittest

import cli_test
from cli_test import EXIT_OK, Emulator, HalvxCase, send_to

EXIT_TIMEOUT = 4


class Running:
    """halvx running in the background, its stdout and stderr read as they come (bounded in time)."""

    def __init__(self, *args):
        env = dict(os.environ)
        env.pop("HALVX_RESOURCE", None)
        self.proc = subprocess.Popen([cli_test.ARGS.halvx, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env)
        self.out_fd, self.err_fd = self.proc.stdout.fileno(), self.proc.stderr.fileno()
        self.out = {self.out_fd: b"", self.err_fd: b""}

    def _pump(self, timeout):
        ready, _, _ = select.select(list(self.out), [], [], timeout)
        for fd in ready:
            chunk = os.read(fd, 65536)
            self.out[fd] += chunk

    @property
    def stdout(self):
        return self.out[self.out_fd].decode()

    @property
    def stderr(self):
        return self.out[self.err_fd].decode()

    def until(self, done, limit=15):
        """Reads until done(self) holds; fails after limit seconds."""
        deadline = time.monotonic() + limit
        while not done(self) and time.monotonic() < deadline:
            self._pump(0.2)
            if self.proc.poll() is not None:
                self._pump(0)
                break
        if not done(self):
            raise AssertionError("not seen in %s s\nstdout: %s\nstderr: %s" % (limit, self.stdout, self.stderr[-3000:]))

    def finish(self, limit=30):
        """Waits for the end (killing it after limit seconds) and returns the exit status."""
        deadline = time.monotonic() + limit
        while self.proc.poll() is None and time.monotonic() < deadline:
            self._pump(0.2)
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for fd in list(self.out):
            while True:
                ready, _, _ = select.select([fd], [], [], 0)
                if not ready:
                    break
                chunk = os.read(fd, 65536)
                if not chunk:
                    break
                self.out[fd] += chunk
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode


def armed(run):
    """The session asked the status byte: requests are armed (the socket's first poll)."""
    return "*STB?" in run.stderr


class ServiceRequests(HalvxCase):
    """wait srq, wait opc and monitor --events on the raw socket (the library polls *STB?)."""

    def setUp(self):
        self.sim = Emulator()
        self.ok("-r", self.sim.resource, "raw", "write", "*CLS;:OUTP:PROT:CLE;*SRE 0;*ESE 0")

    def tearDown(self):
        self.sim.stop()

    def test_a_trip_ends_the_wait_with_the_status_byte_decoded(self):
        for json_mode in (False, True):
            with self.subTest(json=json_mode):
                send_to(self.sim.port, "*CLS;:OUTP:PROT:CLE;:STAT:QUES:ENAB 1;*SRE 8")
                run = Running("-v", "-r", self.sim.resource, *(["--json"] if json_mode else []), "wait", "srq",
                              "--timeout", "10000")
                run.until(armed)
                send_to(self.sim.port, "SIM:TRIP OVP")
                self.assertEqual(run.finish(), EXIT_OK, run.stderr[-2000:])
                if json_mode:
                    request = json.loads(run.stdout)["service_request"]
                    self.assertEqual(request["status_byte"] & 0x48, 0x48, request)
                    self.assertIn({"bit": 3, "name": "QUES questionable summary"}, request["bits"])
                else:
                    self.assertRegex(run.stdout, r"status_byte +\d+ = .*QUES questionable summary")

    def test_nothing_happening_times_out_with_its_own_status(self):
        start = time.monotonic()
        r = cli_test.halvx("-r", self.sim.resource, "--json", "wait", "srq", "--timeout", "300")
        self.assertEqual(r.returncode, EXIT_TIMEOUT, r.stderr)
        self.assertGreater(time.monotonic() - start, 0.29)
        self.assertEqual(json.loads(r.stdout)["error"]["kind"], "time-out")
        self.assertIn("no service request within 300 ms", r.stderr)
        r = cli_test.halvx("-r", self.sim.resource, "wait", "opc", "--timeout", "-1")
        self.assertEqual(r.returncode, cli_test.EXIT_USAGE)

    def test_operation_complete_after_a_triggered_step(self):
        self.ok("-r", self.sim.resource, "raw", "write", "*ESE 4;*SRE 16;:VOLT 2;:VOLT:TRIG 7;:TRIG:SOUR BUS;:INIT")
        # Nothing triggers: the step stays pending.
        r = cli_test.halvx("-r", self.sim.resource, "wait", "opc", "--timeout", "300")
        self.assertEqual(r.returncode, EXIT_TIMEOUT, r.stderr)
        self.assertIn("no operation complete within 300 ms", r.stderr)
        self.assertEqual(self.ok("-r", self.sim.resource, "raw", "query", "*ESE?;*SRE?").stdout.split(), ["4;16"])
        run = Running("-v", "-r", self.sim.resource, "--json", "wait", "opc", "--timeout", "10000")
        run.until(lambda r: "*OPC" in r.stderr)
        send_to(self.sim.port, "*TRG")
        self.assertEqual(run.finish(), EXIT_OK, run.stderr[-2000:])
        self.assertGreaterEqual(json.loads(run.stdout)["operation_complete"]["seconds"], 0)
        self.assertEqual(float(self.ok("-r", self.sim.resource, "raw", "query", "VOLT?").stdout), 7.0)
        self.assertEqual(self.ok("-r", self.sim.resource, "raw", "query", "*ESE?;*SRE?").stdout.split(), ["4;16"])

    def test_simulation_refuses_srq_and_completes_opc(self):
        r = cli_test.halvx("--simulate", "wait", "srq", "--timeout", "100")
        self.assertEqual(r.returncode, cli_test.EXIT_DRIVER, r.stderr)
        self.ok("--simulate", "wait", "opc", "--timeout", "100")

    def test_monitor_events_prints_each_request_decoded(self):
        send_to(self.sim.port, "*CLS;:STAT:QUES:ENAB 3;*SRE 8")
        run = Running("-v", "-r", self.sim.resource, "--json", "monitor", "--events", "--duration", "60")
        try:
            run.until(armed)
            send_to(self.sim.port, "SIM:TRIP OVP")
            run.until(lambda r: r.stdout.count("\n") >= 1)
            # The monitor read the questionable event register, and a poll has seen the summary
            # bit fall (a poll sees levels): the next trip is the next request.
            run.until(lambda r: '<- "0\\n"' in r.stderr.rsplit("STAT:QUES?", 1)[-1])
            send_to(self.sim.port, "OUTP:PROT:CLE;:SIM:TRIP OCP")
            run.until(lambda r: r.stdout.count("\n") >= 2)
            run.proc.send_signal(signal.SIGINT)
            self.assertEqual(run.finish(), EXIT_OK, run.stderr[-2000:])
        finally:
            if run.proc.poll() is None:
                run.proc.kill()
        lines = [json.loads(line) for line in run.stdout.splitlines()]
        events, summary = [line["event"] for line in lines[:-1]], lines[-1]["summary"]
        self.assertEqual(summary, {"requests": 2, "stopped": "signal"})
        self.assertEqual([e["questionable_event"]["bits"][0]["name"] for e in events],
                         ["OV over-voltage", "OC over-current"])
        for e in events:
            self.assertTrue(e["status_byte"] & 8, e)
            self.assertRegex(e["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--halvx", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("group")
    cli_test.ARGS = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromName(cli_test.ARGS.group, sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and result.testsRun == len(result.skipped):
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())

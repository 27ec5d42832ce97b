#!/usr/bin/env python3
"""The safety envelope and the safe state live against halvx-sim: the C client's refusals leave
the emulator's state as it was; hvx_enter_safe_state, and a C++ or Python program that ends
without closing (SIGINT, SIGTERM, return from main, an uncaught exception, an unhandled Python
exception), take the output to 0 V at the configured rate and switch it off; without the opt-in,
or with a program's own SIGTERM handler, nothing happens. The emulator's traffic log (-v), stamped
as it arrives, shows the ramp's steps and their timing.

Usage: safe_state_test.py --sim PATH --client PATH --child PATH --library PATH [unittest args]
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

ARGS = None
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WAIT_S = 30.0
VOLT_STEP = re.compile(r"^halvx-sim: \S+ <- VOLT ([-+0-9.eE]+)$")


class Emulator:
    """halvx-sim on a free loopback port; its traffic lines are kept with their arrival times."""

    def __init__(self):
        self.proc = subprocess.Popen([ARGS.sim, "--port=0", "--model=HLX-120", "-v"], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.lines = []  # (monotonic time, text)
        self.lock = threading.Lock()
        line = self.proc.stdout.readline().decode()
        match = re.match(r"READY socket \S+:(\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError("halvx-sim did not come up: %r" % line)
        self.port = int(match.group(1))
        self.resource = "TCPIP0::127.0.0.1::%d::SOCKET" % self.port
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            stamp = time.monotonic()
            with self.lock:
                self.lines.append((stamp, raw.decode(errors="replace").rstrip("\n")))

    def mark(self):
        """A point in the log after everything the emulator handled before this call: a query of
        our own is answered only after the lines before it were written, and we wait to read its line."""
        with self.lock:
            seen = sum(1 for _, text in self.lines if text.endswith("<- *OPC?"))
        self.query("*OPC?")
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            with self.lock:
                found = [i for i, (_, text) in enumerate(self.lines) if text.endswith("<- *OPC?")]
            if len(found) > seen:
                return found[seen] + 1
            time.sleep(0.01)
        raise RuntimeError("the emulator's log never showed our *OPC?")

    def steps_since(self, mark):
        """The voltage levels written since mark, with their times."""
        with self.lock:
            lines = self.lines[mark:]
        return [(t, float(m.group(1))) for t, text in lines for m in [VOLT_STEP.match(text)] if m]

    def texts_since(self, mark):
        with self.lock:
            return [text for _, text in self.lines[mark:]]

    def query(self, command):
        """One query on a connection of its own: the emulator's state as it is now."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            s.sendall((command + "\n").encode())
            reply = b""
            while not reply.endswith(b"\n"):
                chunk = s.recv(256)
                if not chunk:
                    break
                reply += chunk
        return reply.decode().strip()

    def state(self):
        return {q: self.query(q) for q in ("VOLT?", "CURR?", "VOLT:PROT?", "CURR:PROT?", "OUTP?", "OUTP:PON?",
                                           "VOLT:TRIG?", "CURR:TRIG?")}

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def child_env():
    env = dict(os.environ)
    env["HALVX_LIBRARY"] = ARGS.library
    env["PYTHONPATH"] = os.path.join(REPO, "python")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env.pop("IVI_CONFIG_STORE", None)
    env["IVI_CONFIG_STORE"] = "/nonexistent/halvx-tests/IviConfigurationStore.xml"
    return env


class Case(unittest.TestCase):
    def setUp(self):
        self.sim = Emulator()

    def tearDown(self):
        self.sim.stop()

    def start(self, argv):
        env = child_env()
        if argv[0] == sys.executable and os.environ.get("HALVX_TEST_PYTHON_PRELOAD"):
            # A sanitized library in the uninstrumented interpreter: its runtime must come first.
            # A program that ends without Close keeps its session: leaks are not this test's subject.
            env["LD_PRELOAD"] = os.environ["HALVX_TEST_PYTHON_PRELOAD"]
            env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait()))
        return proc

    def wait_for_line(self, proc, expected):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            line = proc.stdout.readline().decode()
            if not line:
                break
            if line.strip() == expected:
                return
        self.fail("the child never printed %s; stderr: %s" % (expected, proc.stderr.read().decode()))

    def finish(self, proc):
        try:
            _, err = proc.communicate(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
            self.fail("the child did not end")
        return proc.returncode, err.decode()

    def assert_safe(self, mark, rate):
        """0 V and output off now; the ramp from 4 V went down in steps at about rate V/s."""
        self.assertEqual(float(self.sim.query("VOLT?")), 0.0)
        self.assertEqual(self.sim.query("OUTP?"), "0")
        steps = self.sim.steps_since(mark)
        levels = [v for _, v in steps]
        self.assertGreaterEqual(len(levels), 3, levels)
        self.assertEqual(levels, sorted(levels, reverse=True), "the ramp goes only down")
        self.assertEqual(levels[-1], 0.0)
        self.assertLess(levels[0], 4.0)
        # The first step comes one step after the start: the span covers all but one step.
        span = steps[-1][0] - steps[0][0]
        expected = 4.0 / rate
        self.assertGreater(span, expected * 0.5, "ramp of %.3f s, expected about %.3f s" % (span, expected))
        self.assertLess(span, expected * 2 + 0.5, "ramp of %.3f s, expected about %.3f s" % (span, expected))
        texts = self.sim.texts_since(mark)
        last_volt = max(i for i, t in enumerate(texts) if VOLT_STEP.match(t))
        self.assertTrue(any(re.search(r"<- OUTP 0$", t) for t in texts[last_volt:]), "output off after 0 V")

    def assert_untouched(self):
        self.assertEqual(float(self.sim.query("VOLT?")), 4.0)
        self.assertEqual(self.sim.query("OUTP?"), "1")


class Envelope(Case):
    def test_c_refusals_leave_the_emulator_as_it_was(self):
        before = self.sim.state()
        mark = self.sim.mark()
        proc = self.start([ARGS.client, self.sim.resource, "refuse"])
        code, err = self.finish(proc)
        self.assertEqual(code, 0, err)
        after = self.sim.state()
        before["VOLT?"] = after["VOLT?"]
        self.assertEqual(float(after["VOLT?"]), 3.0)  # the one setting within the envelope
        self.assertEqual(after, before)
        sent = [t for t in self.sim.texts_since(mark) if " <- " in t]
        for refused in ("VOLT 15", "VOLT 20", "CURR 2", "VOLT:PROT 20", "CURR:PROT 2", "OUTP 1", "OUTP:PON FORC"):
            self.assertFalse(any(t.endswith("<- " + refused) for t in sent), refused)

    def test_hvx_enter_safe_state_ramps_down_and_switches_off(self):
        proc = self.start([ARGS.client, self.sim.resource, "safe-state"])
        self.wait_for_line(proc, "RAMP")
        mark = self.sim.mark()
        code, err = self.finish(proc)
        self.assertEqual(code, 0, err)
        self.assert_safe(mark, 20.0)


SAFE = "QueryInstrStatus=true, DriverSetup=SafeState=true, SafeStateRampRate=10"


class SafeStateOfAProgram(Case):
    def run_child(self, mode, options=SAFE, sig=None):
        proc = self.start([ARGS.child, self.sim.resource, mode, options])
        self.wait_for_line(proc, "READY")
        mark = self.sim.mark()
        if sig is not None:
            proc.send_signal(sig)
        code, err = self.finish(proc)
        return mark, code, err

    def test_sigint_and_sigterm(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                mark, code, err = self.run_child("wait", sig=sig)
                # The program still ends by its signal, after the safe state.
                self.assertEqual(code, -sig, err)
                self.assert_safe(mark, 10.0)

    def test_return_from_main_without_close(self):
        mark, code, err = self.run_child("exit")
        self.assertEqual(code, 0, err)
        self.assert_safe(mark, 10.0)

    def test_uncaught_exception(self):
        mark, code, err = self.run_child("throw")
        self.assertEqual(code, -signal.SIGABRT, err)
        self.assertIn("nobody catches this", err)
        self.assert_safe(mark, 10.0)

    def test_nothing_happens_without_the_opt_in(self):
        _, code, err = self.run_child("exit", options="QueryInstrStatus=true")
        self.assertEqual(code, 0, err)
        self.assert_untouched()
        _, code, err = self.run_child("wait", options="QueryInstrStatus=true", sig=signal.SIGTERM)
        self.assertEqual(code, -signal.SIGTERM, err)
        self.assert_untouched()

    def test_a_programs_own_sigterm_handler_is_left_alone(self):
        proc = self.start([ARGS.child, self.sim.resource, "own-handler", SAFE])
        self.wait_for_line(proc, "READY")
        proc.send_signal(signal.SIGTERM)
        self.wait_for_line(proc, "HANDLED")
        code, err = self.finish(proc)
        self.assertEqual(code, 0, err)  # its handler ran and ended it with _exit: no atexit hook
        self.assert_untouched()


PYTHON_CHILD = """
import sys, halvx
drv = halvx.Driver(sys.argv[1], driver_setup={"SafeState": "true", "SafeStateRampRate": "10"})
drv.output.voltage_level = 4.0
drv.output.enabled = True
assert drv.safety.safe_state == (True, 10.0)
print("READY", flush=True)
raise RuntimeError("an unhandled exception")
"""


class SafeStateOfAPythonScript(Case):
    def test_unhandled_exception(self):
        proc = self.start([sys.executable, "-c", PYTHON_CHILD, self.sim.resource])
        self.wait_for_line(proc, "READY")
        mark = self.sim.mark()
        code, err = self.finish(proc)
        self.assertEqual(code, 1, err)
        self.assertIn("an unhandled exception", err)
        self.assert_safe(mark, 10.0)

    def test_sigterm(self):
        # Python leaves SIGTERM at its default, so the library's watcher takes it.
        proc = self.start([sys.executable, "-c", PYTHON_CHILD.replace('raise RuntimeError("an unhandled exception")',
                                                                     "sys.stdin.read()"), self.sim.resource])
        self.wait_for_line(proc, "READY")
        mark = self.sim.mark()
        proc.send_signal(signal.SIGTERM)
        code, err = self.finish(proc)
        self.assertEqual(code, -signal.SIGTERM, err)
        self.assert_safe(mark, 10.0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("sim", "client", "child", "library"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

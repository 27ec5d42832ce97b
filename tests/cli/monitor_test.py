#!/usr/bin/env python3
"""halvx wait, monitor --events, monitor --metrics and monitor --serve against halvx-sim over the raw
socket: a request's status byte decoded, an operation complete after a triggered step, the time-out's
own exit status; the metrics in both formats through prometheus_client's parsers; the live page in
headless Chromium through its DevTools protocol.

    monitor_test.py --halvx BIN --sim BIN GROUP

GROUP is the name of one test class below (CTest runs each as its own test), or CLASS.test_name. Exit code 77 means
skipped. The emulator and the helpers are cli_test.py's.
"""
import argparse
import http.client
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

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



def fetch(url, accept=None, limit=10):
    """(status, content type, body) of a GET, bounded in time."""
    request = urllib.request.Request(url, headers={"Accept": accept} if accept is not None else {})
    try:
        with urllib.request.urlopen(request, timeout=limit) as response:
            return response.status, response.headers.get("Content-Type"), response.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Content-Type"), error.read().decode()


def eventually(check, limit=15, what="the condition"):
    """Asks check() until it returns something true (bounded in count and time); returns that."""
    deadline = time.monotonic() + limit
    for _ in range(int(limit / 0.05) + 1):
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            break
        time.sleep(0.05)
    raise AssertionError("%s did not hold within %s s" % (what, limit))


class Servers(HalvxCase):
    """A monitor with its servers running, stopped by SIGINT at the end of each test."""

    def start_monitor(self, *args, env=None):
        full_env = dict(os.environ)
        full_env.pop("HALVX_RESOURCE", None)
        full_env.update(env or {})
        self.run = Running.__new__(Running)
        self.run.proc = subprocess.Popen([cli_test.ARGS.halvx, "--json", *args], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, env=full_env)
        self.run.out_fd, self.run.err_fd = self.run.proc.stdout.fileno(), self.run.proc.stderr.fileno()
        self.run.out = {self.run.out_fd: b"", self.run.err_fd: b""}
        self.addCleanup(self.stop_monitor)
        self.run.until(lambda r: "\n" in r.stdout)
        return json.loads(self.run.stdout.splitlines()[0])["listening"]

    def stop_monitor(self):
        if getattr(self.run, "stopped", False):
            return
        self.run.stopped = True
        if self.run.proc.poll() is None:
            self.run.proc.send_signal(signal.SIGINT)
        start = time.monotonic()
        code = self.run.finish()
        self.assertEqual(code, EXIT_OK, self.run.stderr[-2000:])
        self.assertLess(time.monotonic() - start, 10, "the monitor stops at once on SIGINT")
        summary = json.loads(self.run.stdout.splitlines()[-1])["summary"]
        self.assertEqual(summary["stopped"], "signal")


def families_by_name(families):
    return {f.name: f for f in families}


def value(families, name, instrument, **labels):
    """The value of the sample named `name` for an instrument (None when there is none)."""
    for family in families.values():
        for sample in family.samples:
            if sample.name == name and sample.labels.get("instrument") == instrument and all(
                    sample.labels.get(k) == v for k, v in labels.items()):
                return sample.value
    return None


class Metrics(Servers):
    """monitor --metrics for several instruments: both formats parsed by prometheus_client, values
    against the emulators' state, a trip, an instrument that cannot be reached, content negotiation,
    hostile requests."""

    def setUp(self):
        try:
            import prometheus_client.openmetrics.parser  # noqa: F401
            import prometheus_client.parser  # noqa: F401
        except ImportError:
            self.skipTest("prometheus_client is not installed (Debian: python3-prometheus-client)")
        self.work = tempfile.mkdtemp(prefix="halvx-cli-metrics-")
        self.addCleanup(shutil.rmtree, self.work)
        self.env = {"IVI_CONFIG_STORE": os.path.join(self.work, "IviConfigurationStore.xml")}
        self.sims = [Emulator("--load=10"), Emulator()]
        for sim in self.sims:
            self.addCleanup(sim.stop)
        self.ok("-r", self.sims[0].resource, "set", "voltage", "12", "current", "1.5", "output", "on")
        self.ok("-r", self.sims[1].resource, "set", "voltage", "3.3", "current", "0.25")
        self.ok("config", "add", "bench-psu", self.sims[0].resource, env=self.env)
        # Nothing listens there: the instrument stays down.
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            self.down = "TCPIP0::127.0.0.1::%d::SOCKET" % unused.getsockname()[1]
        self.odd = 'not "a\\resource'  # a name to escape: quote and backslash
        self.names = ["bench-psu", self.sims[1].resource, self.down, self.odd]
        listening = self.start_monitor("-t", "500", "monitor", "--interval", "0.1", "--metrics", "0", *self.names,
                                       env=self.env)
        self.url = listening["metrics"]
        self.assertRegex(self.url, r"^http://127\.0\.0\.1:\d+/metrics$")

    def scrape(self, openmetrics=False):
        from prometheus_client.openmetrics.parser import text_string_to_metric_families as parse_om
        from prometheus_client.parser import text_string_to_metric_families as parse_text
        accept = "application/openmetrics-text; version=1.0.0" if openmetrics else "text/plain"
        status, content_type, body = fetch(self.url, accept)
        self.assertEqual(status, 200)
        if openmetrics:
            self.assertEqual(content_type, "application/openmetrics-text; version=1.0.0; charset=utf-8")
            self.assertTrue(body.endswith("# EOF\n"), body[-200:])
        else:
            self.assertEqual(content_type, "text/plain; version=0.0.4; charset=utf-8")
            self.assertNotIn("# EOF", body)
        return families_by_name((parse_om if openmetrics else parse_text)(body)), body

    def both_up(self):
        families, _ = self.scrape()
        # Two readings at least, so that energy has been integrated.
        ready = all(value(families, "halvx_up", n) == 1 for n in self.names[:2]) and value(
            families, "halvx_output_energy_joules_total", self.names[0]) > 0
        return families if ready else None

    def test_values_in_both_formats_then_a_trip(self):
        eventually(self.both_up, what="both emulators up")
        for openmetrics in (False, True):
            with self.subTest(openmetrics=openmetrics):
                families, body = self.scrape(openmetrics)
                bench, other = self.names[0], self.names[1]
                self.assertAlmostEqual(value(families, "halvx_output_voltage_volts", bench), 12.0, places=3)
                self.assertAlmostEqual(value(families, "halvx_output_current_amperes", bench), 1.2, places=3)
                self.assertAlmostEqual(value(families, "halvx_output_power_watts", bench), 14.4, places=2)
                self.assertEqual(value(families, "halvx_output_voltage_setpoint_volts", bench), 12.0)
                self.assertEqual(value(families, "halvx_output_current_limit_amperes", bench), 1.5)
                self.assertEqual(value(families, "halvx_output_enabled", bench), 1)
                self.assertEqual(value(families, "halvx_output_enabled", other), 0)
                self.assertEqual(value(families, "halvx_output_voltage_setpoint_volts", other), 3.3)
                self.assertGreater(value(families, "halvx_output_energy_joules_total", bench), 0)
                for kind in ("over_voltage", "over_current", "watchdog"):
                    self.assertEqual(value(families, "halvx_protection_tripped", bench, kind=kind), 0)
                self.assertEqual(value(families, "halvx_instrument_info", bench, model="HLX-120"), 1)
                # The instruments that cannot be reached: up 0, failures counted, no stale readings.
                for name in self.names[2:]:
                    self.assertEqual(value(families, "halvx_up", name), 0)
                    self.assertGreater(value(families, "halvx_scrape_errors_total", name), 0)
                    self.assertIsNone(value(families, "halvx_output_voltage_volts", name))
                self.assertEqual(value(families, "halvx_scrape_errors_total", bench), 0)
                # Types and units as each format names them.
                if openmetrics:
                    self.assertEqual(families["halvx_scrape_errors"].type, "counter")
                    self.assertEqual(families["halvx_output_voltage_volts"].unit, "volts")
                    self.assertEqual(families["halvx_instrument"].type, "info")
                    self.assertIn("# UNIT halvx_output_energy_joules joules\n", body)
                else:
                    self.assertEqual(families["halvx_scrape_errors"].type, "counter")
                    self.assertIn("# TYPE halvx_output_energy_joules_total counter\n", body)
                    self.assertNotIn("# UNIT", body)
                self.assertIn('instrument="not \\"a\\\\resource"', body)
        send_to(self.sims[0].port, "SIM:TRIP OVP")

        def tripped():
            families, _ = self.scrape(openmetrics=True)
            return value(families, "halvx_protection_tripped", "bench-psu", kind="over_voltage") == 1 and families

        families = eventually(tripped, what="the trip in the metrics")
        self.assertEqual(value(families, "halvx_output_enabled", "bench-psu"), 0)
        self.assertEqual(value(families, "halvx_protection_tripped", "bench-psu", kind="over_current"), 0)
        # An emulator that goes away is down at the next reading; the scrape does not wait for it.
        self.sims[1].stop()

        def gone():
            start = time.monotonic()
            families, _ = self.scrape()
            self.assertLess(time.monotonic() - start, 2, "a scrape never waits for an instrument")
            return value(families, "halvx_up", self.names[1]) == 0

        eventually(gone, what="the stopped emulator down")

    def test_content_negotiation(self):
        om, text = "application/openmetrics-text; version=1.0.0; charset=utf-8", "text/plain; version=0.0.4; charset=utf-8"
        cases = [
            (None, text),
            ("", text),
            ("*/*", text),
            ("text/plain;version=0.0.4", text),
            ("application/openmetrics-text", om),
            ("application/openmetrics-text;version=1.0.0", om),
            ("application/openmetrics-text;version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1", om),
            ("text/plain;q=1, application/openmetrics-text;q=0.5", text),
            ("application/openmetrics-text;version=2.0.0", text),
            ("application/openmetrics-text;q=0", text),
            ("APPLICATION/OpenMetrics-Text ; Version=1.0.0", om),
            ("application/openmetrics-text;q=bogus", text),
            (";;;,,,=q", text),
        ]
        for accept, expected in cases:
            with self.subTest(accept=accept):
                status, content_type, body = fetch(self.url, accept)
                self.assertEqual((status, content_type), (200, expected))
                self.assertEqual(body.endswith("# EOF\n"), expected == om)

    def test_hostile_requests_are_refused_and_serving_goes_on(self):
        host, port = re.match(r"http://([\d.]+):(\d+)/", self.url).groups()
        cases = [
            ("garbage", b"\x00\xff garbage\r\n\r\n"),
            ("huge header", b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n"),
            ("huge path", b"GET /" + b"m" * 20000 + b" HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("bad method", b"BREW /metrics HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("post", b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n"),
            ("unknown path", b"GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("half a request", b"GET /metrics HTTP/1.1\r\nHost:"),
        ]
        idle = socket.create_connection((host, int(port)), timeout=10)  # says nothing at all
        self.addCleanup(idle.close)
        for label, request in cases:
            with self.subTest(label):
                with socket.create_connection((host, int(port)), timeout=10) as c:
                    try:
                        c.sendall(request)
                        c.shutdown(socket.SHUT_WR)
                        reply = c.recv(200)
                    except (ConnectionResetError, BrokenPipeError):
                        reply = b""  # refused by closing: fine too
                    if reply:
                        self.assertRegex(reply, rb"^HTTP/1\.1 [45]\d\d ")
                self.assertEqual(fetch(self.url)[0], 200)  # still serving

    def test_bind_address(self):
        self.stop_monitor()
        listening = self.start_monitor("monitor", "--metrics", "0", "--bind", "127.0.0.2", self.sims[1].resource)
        host, port = re.match(r"http://([\d.]+):(\d+)/metrics$", listening["metrics"]).groups()
        self.assertEqual(host, "127.0.0.2")
        self.assertEqual(fetch(listening["metrics"])[0], 200)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", int(port)), timeout=5).close()
        r = cli_test.halvx("monitor", "--metrics", "0", "--bind", "192.0.2.55", self.sims[1].resource)
        self.assertEqual(r.returncode, cli_test.EXIT_FAILURE, r.stderr)
        self.assertIn("cannot listen", r.stderr)



def remove_profile(path):
    """Removes a directory that Chromium's helper processes may still write to for a moment after
    the browser itself ended: a few bounded tries, then whatever is left is left."""
    for _ in range(20):
        if not os.path.exists(path):
            return
        try:
            shutil.rmtree(path)
            return
        except FileNotFoundError:
            pass  # a file went away while the tree was walked
        except OSError:
            pass  # a directory filled again
        time.sleep(0.1)
    shutil.rmtree(path, ignore_errors=True)


class DevTools:
    """Headless Chromium driven through its DevTools protocol (python3-websocket): navigate, then
    evaluate expressions in the page. Every call is bounded in time."""

    def __init__(self, work):
        import websocket  # python3-websocket
        chromium = shutil.which("chromium")
        if not chromium:
            raise unittest.SkipTest("chromium is not installed")
        self.proc = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-quic",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-extensions", "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=1000,700", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        port, text, deadline = None, b"", time.monotonic() + 30
        while port is None and time.monotonic() < deadline and self.proc.poll() is None:
            ready, _, _ = select.select([self.proc.stderr], [], [], 0.5)
            if ready:
                chunk = os.read(self.proc.stderr.fileno(), 4096)
                text += chunk
                found = re.search(rb"DevTools listening on ws://127\.0\.0\.1:(\d+)/", text)
                port = found and int(found.group(1))
        if port is None:
            self.close()
            # Some sandboxes refuse what Chromium needs (namespaces, /dev/shm): nothing to test then.
            raise unittest.SkipTest("Chromium did not start here: " + text.decode(errors="replace")[-500:])
        targets = json.loads(fetch("http://127.0.0.1:%d/json/list" % port)[2])
        page = next(t for t in targets if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=15, suppress_origin=True)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        for _ in range(10000):  # events may come before the reply
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise AssertionError("%s: %s" % (method, message["error"]))
                return message["result"]
        raise AssertionError("no reply to " + method)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def close(self):
        if getattr(self, "ws", None):
            self.ws.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stderr.close()


class LiveView(Servers):
    """monitor --serve: the page in headless Chromium follows the instrument (the chart grows, a trip
    shows at once), the page is self-contained, the CSV holds the samples."""

    def setUp(self):
        self.sim = Emulator("--load=10")
        self.addCleanup(self.sim.stop)
        self.ok("-r", self.sim.resource, "set", "voltage", "12", "current", "1.5", "output", "on")
        self.work = tempfile.mkdtemp(prefix="halvx-cli-live-")
        self.addCleanup(remove_profile, self.work)
        self.url = self.start_monitor("-r", self.sim.resource, "monitor", "--interval", "0.1", "--serve", "0")[
            "live_view"]
        self.assertRegex(self.url, r"^http://127\.0\.0\.1:\d+/$")

    def test_page_is_self_contained(self):
        status, content_type, page = fetch(self.url)
        self.assertEqual((status, content_type), (200, "text/html; charset=utf-8"))
        self.assertIn("<canvas", page)
        self.assertIn(self.sim.resource, page)
        # Nothing is fetched from elsewhere: no script, style or image source, no absolute URL.
        self.assertNotRegex(page, r"(?i)<script[^>]+src=|<link[^>]+href=|<img|https?://")

    def test_csv_has_the_samples(self):
        eventually(lambda: fetch(self.url + "samples.csv")[2].count("\n") >= 4, what="three samples")
        status, content_type, text = fetch(self.url + "samples.csv")
        self.assertEqual((status, content_type), (200, "text/csv; charset=utf-8"))
        lines = text.splitlines()
        self.assertEqual(lines[0], "time_s,timestamp_utc,voltage_V,current_A,power_W,voltage_set_V,current_limit_A,"
                                   "output_on,ov_tripped,oc_tripped,watchdog_tripped")
        rows = [line.split(",") for line in lines[1:]]
        times = [float(r[0]) for r in rows]
        self.assertEqual(times, sorted(times))
        for r in rows:
            self.assertEqual(len(r), 11)
            self.assertRegex(r[1], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
            self.assertEqual((float(r[2]), float(r[3]), float(r[4])), (12.0, 1.2, 14.4))
            self.assertEqual(r[5:], ["12.000", "1.5000", "1", "0", "0", "0"])

    def test_page_follows_the_instrument_in_chromium(self):
        browser = DevTools(self.work)
        self.addCleanup(browser.close)
        browser.call("Page.enable")
        browser.call("Page.navigate", url=self.url)
        count = lambda: int(browser.evaluate("document.getElementById('count')?.textContent || '0'"))  # noqa: E731
        first = eventually(lambda: count() >= 3 and count(), what="samples in the page")
        eventually(lambda: count() > first + 3, what="the chart growing")
        self.assertEqual(browser.evaluate("document.getElementById('voltage').textContent"), "12.000 V")
        self.assertEqual(browser.evaluate("document.getElementById('output').textContent"), "on")
        self.assertEqual(browser.evaluate("document.getElementById('protection-state').textContent"), "none")
        # Something was drawn on the chart.
        inked = browser.evaluate("""(() => { const c = document.getElementById('chart');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0; for (let k = 3; k < d.length; k += 4) if (d[k]) n++; return n; })()""")
        self.assertGreater(inked, 1000)
        send_to(self.sim.port, "SIM:TRIP OVP")
        tripped_at = time.monotonic()
        eventually(lambda: browser.evaluate("document.getElementById('protection').dataset.tripped") == "1",
                   limit=5, what="the trip in the page")
        self.assertLess(time.monotonic() - tripped_at, 2, "a trip shows within a few samples, without a reload")
        self.assertEqual(browser.evaluate("document.getElementById('protection-state').textContent"),
                         "tripped: over-voltage")
        self.assertEqual(browser.evaluate("document.getElementById('output').textContent"), "off")
        keep = os.environ.get("HALVX_CLI_RENDER_DIR")
        if keep:
            import base64
            os.makedirs(keep, exist_ok=True)
            shot = browser.call("Page.captureScreenshot", format="png")["data"]
            with open(os.path.join(keep, "live-view.png"), "wb") as f:
                f.write(base64.b64decode(shot))

    def test_streams_are_bounded(self):
        host, port = re.match(r"http://([\d.]+):(\d+)/", self.url).groups()
        streams = []
        try:
            for _ in range(4):
                c = http.client.HTTPConnection(host, int(port), timeout=10)
                c.request("GET", "/events")
                response = c.getresponse()
                self.assertEqual((response.status, response.getheader("Content-Type")), (200, "text/event-stream"))
                self.assertTrue(response.readline().startswith(b"event: status"))
                streams.append(c)
            self.assertEqual(fetch(self.url + "events")[0], 503)  # a fifth: refused, not queued
            self.assertEqual(fetch(self.url + "state.json")[0], 200)  # the rest is still served
        finally:
            for c in streams:
                c.close()

        def stream_status():
            c = http.client.HTTPConnection(host, int(port), timeout=10)
            try:
                c.request("GET", "/events")
                return c.getresponse().status
            finally:
                c.close()

        # The streams' places come free once the server notices their clients went away.
        eventually(lambda: stream_status() == 200, what="a stream served again after the others closed")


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

"""Service requests from Python against halvx-sim over the raw socket and VXI-11: a protection trip
wakes a waiting program with its status byte, an operation complete after a triggered step ends
wait_for_operation_complete, and a wait with nothing happening times out."""
from __future__ import annotations

import logging
import os
import socket
import threading
import time
from typing import Iterator

import pytest

import halvx

from conftest import Simulator

# Generous bounds: requests come within a poll interval; these only stop a broken test.
WAIT_MS = 5000
POLL_MS = 20
TRANSPORTS = ["socket", "vxi11"]
ADDRESS = "127.0.%d.1" % (20 + os.getpid() % 200)


@pytest.fixture(scope="module")
def vxi_sim() -> Iterator[Simulator]:
    path = os.environ.get("HALVX_SIM")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("halvx-sim is not built (HALVX_SIM names it)")
    # VXI-11 is found through the portmapper on port 111 of the emulator's address: an address of
    # its own (all of 127.0.0.0/8 is loopback) gets a portmapper of its own when none runs, which
    # no other program on the machine starts or stops meanwhile.
    simulator = Simulator(path, "--bind=" + ADDRESS, "--port=0", "--vxi11", "--model=HLX-130")
    try:
        simulator._wait_for_ready("vxi11")
    except RuntimeError:
        pytest.skip("halvx-sim could not serve VXI-11 here (port 111 taken by another program?)")
    yield simulator
    simulator.stop()


def resource(sim: Simulator, transport: str) -> str:
    return sim.socket_resource if transport == "socket" else "TCPIP0::%s::inst0::INSTR" % ADDRESS


@pytest.fixture(params=TRANSPORTS)
def drv(request: pytest.FixtureRequest, vxi_sim: Simulator) -> Iterator[halvx.Driver]:
    with halvx.Driver(resource(vxi_sim, request.param), reset=True) as session:
        session.system.direct_io.write_string("*CLS;:OUTP:PROT:CLE;*SRE 0;*ESE 0;:STAT:QUES:ENAB 0")
        yield session
        session.system.direct_io.write_string("ABOR;*CLS;:OUTP:PROT:CLE;*SRE 0;*ESE 0;:STAT:QUES:ENAB 0")


def send_behind(sim: Simulator, message: str) -> None:
    """A message over a connection of its own, as another program (or the front panel) would."""
    host, port = sim.ready["socket"].rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as connection:
        connection.sendall(message.encode() + b"\n*OPC?\n")
        reply = b""
        while not reply.endswith(b"\n"):  # the emulator has taken the message
            chunk = connection.recv(64)
            assert chunk, "halvx-sim closed the connection"
            reply += chunk


def test_a_trip_raises_a_request_with_its_status_byte(drv, vxi_sim) -> None:
    io = drv.system.direct_io
    io.write_string("STAT:QUES:ENAB 1;*SRE 8")
    with drv.service_requests(poll_interval=POLL_MS):
        send_behind(vxi_sim, "SIM:TRIP OVP")
        stb = drv.wait_for_service_request(timeout=WAIT_MS)
        assert stb is not None and stb & halvx.StatusByte.QUES and stb & halvx.StatusByte.RQS, stb
        assert drv.status.questionable.condition & 1  # the over-voltage protection
        # The condition stays: no second request until it is cleared and tripped again.
        with pytest.raises(halvx.VisaTimeoutError):
            drv.wait_for_service_request(timeout=3 * POLL_MS)


def test_a_wait_with_nothing_happening_times_out(drv) -> None:
    with drv.service_requests(poll_interval=POLL_MS):
        start = time.monotonic()
        with pytest.raises(halvx.VisaTimeoutError) as caught:
            drv.wait_for_service_request(timeout=150)
        elapsed = time.monotonic() - start
        assert isinstance(caught.value, TimeoutError)
        assert 0.14 <= elapsed < 3.0, elapsed
        assert drv.output.measure("voltage") >= 0.0  # the session goes on


def test_outside_a_block_there_is_nothing_to_wait_for(drv) -> None:
    with pytest.raises(halvx.VisaError) as caught:
        drv.wait_for_service_request(timeout=0)
    assert caught.value.status == halvx.VisaStatus.VI_ERROR_NENABLED
    with pytest.raises(ValueError):
        drv.wait_for_service_request(timeout=-5)
    # Nested blocks: leaving the inner one keeps the requests coming.
    with drv.service_requests(poll_interval=POLL_MS):
        with drv.service_requests():
            pass
        with pytest.raises(halvx.VisaTimeoutError):
            drv.wait_for_service_request(timeout=0)
    with pytest.raises(halvx.VisaError):
        drv.wait_for_service_request(timeout=0)


class _SendOnOpc(logging.Handler):
    """Sends the bus trigger from another connection as soon as the I/O log shows "*OPC" going
    out: the operation completes while wait_for_operation_complete waits, never before."""

    def __init__(self, sim: Simulator) -> None:
        super().__init__(logging.DEBUG)
        self.sim = sim
        self.sent = threading.Event()
        self.thread: "threading.Thread | None" = None

    def emit(self, record: logging.LogRecord) -> None:
        line = record.getMessage()
        if "*OPC" in line and "->" in line and self.thread is None:
            self.thread = threading.Thread(target=self._send)
            self.thread.start()

    def _send(self) -> None:
        send_behind(self.sim, "*TRG")
        self.sent.set()


@pytest.fixture
def io_log() -> Iterator[logging.Logger]:
    logger = logging.getLogger(halvx.IO_LOGGER)
    level = logger.level
    logger.setLevel(logging.DEBUG)
    halvx.enable_io_logging()
    yield logger
    halvx.disable_io_logging()
    logger.setLevel(level)


def arm_step(drv: halvx.Driver) -> None:
    out = drv.output
    out.voltage_level = 2.0
    out.triggered_voltage_level = 7.0
    out.trigger_source = halvx.OutputTriggerSource.SOFTWARE
    drv.trigger.initiate()


def test_operation_complete_after_a_triggered_step(drv, vxi_sim, io_log) -> None:
    io = drv.system.direct_io
    io.write_string("*ESE 4;*SRE 16")  # what the caller had: restored afterwards
    arm_step(drv)
    with drv.service_requests(poll_interval=POLL_MS):
        # Nothing triggers: the step stays pending and the wait times out.
        with pytest.raises(halvx.VisaTimeoutError):
            drv.wait_for_operation_complete(timeout=200)
    assert (io.query("*ESE?"), io.query("*SRE?")) == ("4", "16")
    sender = _SendOnOpc(vxi_sim)
    io_log.addHandler(sender)
    try:
        drv.wait_for_operation_complete(timeout=WAIT_MS)
    finally:
        io_log.removeHandler(sender)
        if sender.thread:
            sender.thread.join(10)
    assert sender.sent.is_set()
    drv.operation.invalidate_all_attributes()
    assert drv.output.voltage_level == 7.0  # the step was done
    assert (io.query("*ESE?"), io.query("*SRE?")) == ("4", "16")
    # The requests were the wait's own: stopped again afterwards.
    with pytest.raises(halvx.VisaError):
        drv.wait_for_service_request(timeout=0)


def test_operation_complete_by_polling_where_no_request_comes(drv, vxi_sim, io_log, monkeypatch) -> None:
    functions = drv._srq_functions()
    monkeypatch.setattr(functions, "enable", lambda vi: int(halvx.Status.ERROR_FUNCTION_NOT_SUPPORTED))
    arm_step(drv)
    with pytest.raises(halvx.VisaTimeoutError):
        drv.wait_for_operation_complete(timeout=100)
    sender = _SendOnOpc(vxi_sim)
    io_log.addHandler(sender)
    try:
        drv.wait_for_operation_complete(timeout=WAIT_MS)
    finally:
        io_log.removeHandler(sender)
        if sender.thread:
            sender.thread.join(10)
    assert sender.sent.is_set()
    assert drv.system.direct_io.query("*SRE?") == "0"


def test_simulation_has_no_requests() -> None:
    with halvx.Driver("TCPIP0::127.0.0.1::5025::SOCKET", simulate=True) as drv:
        with pytest.raises(halvx.FunctionNotSupportedError):
            with drv.service_requests():
                pass
        drv.wait_for_operation_complete(timeout=10)  # nothing pending: at once

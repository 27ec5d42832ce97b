"""Driver(timeout=) and Driver.timeout in milliseconds: the library waits about that long for a
silent peer on loopback, and refuses what it cannot honour before anything is opened."""
from __future__ import annotations

import math
import socket
import time
from typing import Iterator

import pytest

import halvx

from conftest import SIMULATED_RESOURCE

# Time-outs well below the library's own 2000 ms, so that "about that long" cannot be the default.
OPEN_TIMEOUT_MS = 300


@pytest.fixture
def silent_port() -> Iterator[int]:
    """A loopback listener that never accepts nor answers: the kernel completes the connect and
    takes the driver's messages, and no reply ever comes."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        yield listener.getsockname()[1]


def assert_took_about(started: float, timeout_ms: float) -> None:
    elapsed_ms = (time.monotonic() - started) * 1000
    # Not before the time-out; well before the library's default would have ended it.
    assert 0.9 * timeout_ms <= elapsed_ms < timeout_ms + 1000, f"{elapsed_ms:.0f} ms for a {timeout_ms} ms time-out"


@pytest.mark.parametrize("kwargs", [{}, {"query_instrument_status": False}], ids=["status-checked", "unchecked"])
def test_opening_a_silent_peer_times_out_after_the_timeout(silent_port, kwargs) -> None:
    started = time.monotonic()
    with pytest.raises(TimeoutError) as caught:
        halvx.Driver(f"TCPIP0::127.0.0.1::{silent_port}::SOCKET", timeout=OPEN_TIMEOUT_MS, **kwargs)
    assert_took_about(started, OPEN_TIMEOUT_MS)
    assert f"{OPEN_TIMEOUT_MS} ms" in caught.value.description


def test_the_timeout_bounds_each_call_and_can_be_changed(sim) -> None:
    with halvx.Driver(sim.socket_resource, timeout=250) as drv:
        assert drv.timeout == 250
        assert "IoTimeout=250" in drv.operation.driver_setup
        try:
            for setting, expected in ((None, 250), (120.2, 121), (400, 400)):
                if setting is not None:
                    drv.timeout = setting
                assert drv.timeout == drv.system.io_timeout == expected
                drv.system.direct_io.write_string("SIM:FAULT:NOR ON,1")  # the next query goes unanswered
                started = time.monotonic()
                with pytest.raises(TimeoutError) as caught:
                    drv.output.measure("voltage")
                assert_took_about(started, expected)
                assert f"{expected} ms" in caught.value.description
                assert drv.output.measure("voltage") >= 0.0  # the session goes on
        finally:
            drv.system.direct_io.write_string("SIM:FAULT:CLE")


@pytest.mark.parametrize("timeout, error", [
    (0, ValueError), (-5, ValueError), (math.nan, ValueError), (math.inf, ValueError),
    (2 ** 31, ValueError), (True, TypeError), ("1000", TypeError),
])
def test_time_outs_the_library_cannot_honour_are_refused_before_opening(timeout, error) -> None:
    with pytest.raises(error, match="timeout"):
        halvx.Driver(SIMULATED_RESOURCE, simulate=True, timeout=timeout)
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as drv:
        with pytest.raises(error, match="timeout"):
            drv.timeout = timeout
        assert drv.last_error() == (0, "")  # refused in Python: the library was not asked


@pytest.mark.parametrize("options, driver_setup", [
    ({"IoTimeout": 500}, None), ("Cache=false, iotimeout = 500", None), (None, "Model=HLX-150, IOTIMEOUT=500"),
    (None, {"IoTimeout": 500}),
])
def test_the_timeout_is_given_once(options, driver_setup) -> None:
    with pytest.raises(ValueError, match="once"):
        halvx.Driver(SIMULATED_RESOURCE, simulate=True, timeout=1000, options=options, driver_setup=driver_setup)


def test_a_simulated_session_has_no_io_timeout() -> None:
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True, timeout=1000) as drv:
        with pytest.raises(halvx.IoGeneralError, match="simulation"):
            drv.timeout

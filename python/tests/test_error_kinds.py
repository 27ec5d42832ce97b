"""Each kind of failure against halvx-sim, caught as the builtin exception of its kind: time-outs,
connections that fail or break, unsupported features, and the instrument's own errors with its
error queue kept on the exception."""
from __future__ import annotations

import socket
from typing import Iterator

import pytest

import halvx


@pytest.fixture
def refusing_port() -> Iterator[int]:
    """A loopback port that refuses connections: bound but not listening, and kept bound so that no
    other process can take it meanwhile."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as bound:
        bound.bind(("127.0.0.1", 0))
        yield bound.getsockname()[1]


@pytest.fixture
def unanswered_port() -> Iterator[int]:
    """A loopback port whose listener never accepts and whose backlog is full: a connect gets no
    answer and runs into its time-out."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        port = listener.getsockname()[1]
        with socket.create_connection(("127.0.0.1", port), timeout=5):  # fills the backlog
            yield port


@pytest.fixture
def live(sim) -> Iterator[halvx.Driver]:
    with halvx.Driver(sim.socket_resource, reset=True, query_instrument_status=True) as drv:
        drv.status.clear()
        yield drv


def test_a_reply_that_never_comes_is_a_timeout(live) -> None:
    live.system.io_timeout = 200
    live.system.direct_io.write_string("SIM:FAULT:NOR ON,1")
    with pytest.raises(TimeoutError) as caught:
        live.output.measure("voltage")
    assert isinstance(caught.value, halvx.HalvexTimeoutError)
    assert caught.value.status == halvx.VisaStatus.VI_ERROR_TMO
    assert "200 ms" in caught.value.description
    assert live.output.measure("voltage") >= 0.0  # the session goes on


def test_a_refused_connection_is_a_connection_error(refusing_port) -> None:
    resource = f"TCPIP0::127.0.0.1::{refusing_port}::SOCKET"
    with pytest.raises(ConnectionError) as caught:
        halvx.Driver(resource)
    assert type(caught.value) is halvx.IoGeneralError
    assert caught.value.function == "halvx_InitWithOptions"
    assert resource in caught.value.description
    assert "refused" in caught.value.description.lower()


def test_a_connect_without_answer_is_a_timeout(unanswered_port) -> None:
    with pytest.raises(TimeoutError) as caught:
        halvx.Driver(f"TCPIP0::127.0.0.1::{unanswered_port}::SOCKET", options={"IoTimeout": 300})
    assert type(caught.value) is halvx.IoTimeoutError


def test_a_malformed_resource_is_no_connection_error() -> None:
    with pytest.raises(halvx.ResourceUnknownError) as caught:
        halvx.Driver("TCPIP0::127.0.0.1::notaport::SOCKET")
    assert not isinstance(caught.value, ConnectionError)


def test_a_lost_connection_is_a_connection_error(sim) -> None:
    with halvx.Driver(sim.socket_resource) as drv:
        drv.system.direct_io.write_string("SIM:FAULT:DISC 1,1")  # the next message closes the connection
        with pytest.raises(ConnectionError) as caught:
            drv.output.measure("voltage")
        assert isinstance(caught.value, (halvx.VisaIoError, halvx.VisaConnectionLostError))
        assert caught.value.description


@pytest.mark.parametrize("action, cls", [
    (lambda d: d.operation.reset_interchange_check(), halvx.FunctionNotSupportedError),
    (lambda d: d.operation.next_interchange_warning(), halvx.FunctionNotSupportedError),
    (lambda d: d.dcpwr.output.configure_ovp(True, 25.0), halvx.FunctionNotSupportedError),
    (lambda d: setattr(d.operation, "interchange_check", True), halvx.ValueNotSupportedError),
    (lambda d: setattr(d.dcpwr.output, "current_limit_behavior", halvx.CurrentLimitBehavior.TRIP),
     halvx.AttributeNotSupportedError),
])
def test_unsupported_features_are_not_implemented(live, action, cls) -> None:
    with pytest.raises(NotImplementedError) as caught:
        action(live)
    assert type(caught.value) is cls and caught.value.description


def test_an_instrument_error_carries_the_error_queue(live) -> None:
    # A raw message the instrument refuses stays in its queue: the refused setting finds it there.
    live.system.direct_io.write_string("BOGUS")
    with pytest.raises(halvx.InstrumentStatusError) as caught:
        live.output.voltage_level = 500.0
    error = caught.value
    assert error.instrument_errors == [halvx.InstrumentError(-113, "Undefined header"),
                                       halvx.InstrumentError(-222, "Data out of range")]
    assert "-113, Undefined header; -222, Data out of range" in str(error)
    # Read once: the queue is empty now, and the session's own error is still the failure's.
    assert live.utility.error_query().code == 0
    assert live.last_error() == (error.status, error.description)


def test_a_tripped_protection_makes_switching_on_a_settings_conflict(live) -> None:
    out = live.output
    out.voltage_level, out.current_limit = 12.0, 1.5
    out.enabled = True
    out.protection.ovp = 10.0  # below the level: trips
    with pytest.raises(halvx.InstrumentStatusError) as caught:
        out.enabled = True
    assert [e.code for e in caught.value.instrument_errors] == [-221]
    out.protection.ovp = 20.0
    out.protection.reset()
    out.enabled = True

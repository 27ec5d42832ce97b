"""A live session against halvx-sim over the raw socket: identity, set points, measurements, memories,
status registers, the transient trigger, direct I/O, the error queue and an I/O time-out."""
from __future__ import annotations

import pytest

import halvx


@pytest.fixture
def live(sim):
    with halvx.Driver(sim.socket_resource, id_query=True, reset=True) as drv:
        drv.status.clear()
        yield drv
        drv.system.direct_io.write_string("SIM:FAULT:CLE")


def test_identity_and_session(live, sim) -> None:
    assert live.identity.instrument_model == "HLX-130"
    assert live.identity.instrument_firmware_revision == "1.04"
    assert live.operation.simulate is False
    assert live.operation.io_resource_descriptor == sim.socket_resource
    assert live.utility.revision_query().instrument == "1.04"
    assert live.utility.self_test() == (0, "Selftest passed")


def test_set_points_and_measurements_follow_the_load(live) -> None:
    out = live.output
    out.voltage_level = 5.0
    out.current_limit = 1.0
    out.enabled = True
    assert out.measure("voltage") == pytest.approx(5.0)  # 10 ohms: constant voltage, 0.5 A
    assert out.measure(halvx.MeasurementType.CURRENT) == pytest.approx(0.5)
    assert out.measure_all() == pytest.approx((0.5, 5.0))
    assert live.dcpwr.output.measure("current") == pytest.approx(0.5)
    assert out.status.operation.condition == 256  # CV
    out.voltage_level = 20.0  # 2 A wanted, 1 A allowed: constant current at 10 V
    assert out.measure_all() == pytest.approx((1.0, 10.0))
    assert live.status.operation.condition == 1024  # CC
    assert out.query_voltage_level_max() == 60.0 and out.query_current_limit_max() == 3.0
    with pytest.raises(ValueError):
        out.measure("power")


def test_memories(live) -> None:
    live.output.voltage_level = 12.5
    live.output.current_limit = 1.5
    live.system.memory.save(2)
    live.output.voltage_level = 1.0
    preview = live.system.memory.preview(2)
    assert (preview.current, preview.voltage) == (1.5, 12.5)
    live.system.memory.recall(2)
    live.operation.invalidate_all_attributes()
    assert live.output.voltage_level == 12.5


def test_software_trigger_applies_the_triggered_levels(live) -> None:
    out = live.output
    out.voltage_level = 2.0
    out.triggered_voltage_level = 7.0
    out.trigger_source = halvx.OutputTriggerSource.SOFTWARE
    live.trigger.initiate()
    assert live.status.operation.condition & 32  # waiting for the trigger
    live.trigger.send_software_trigger()
    live.operation.invalidate_all_attributes()
    assert out.voltage_level == 7.0
    live.trigger.abort()


def test_instrument_errors_raise_with_query_instrument_status(sim) -> None:
    with halvx.Driver(sim.socket_resource, reset=True, query_instrument_status=True) as drv:
        drv.status.clear()
        with pytest.raises(halvx.InstrumentStatusError) as caught:
            drv.trigger.send_software_trigger()  # a trigger while idle: -211 in the queue
        assert caught.value.status == halvx.Status.ERROR_INSTRUMENT_STATUS
        assert caught.value.description == drv.last_error()[1] != ""


def test_direct_io_and_the_error_queue(live) -> None:
    assert live.system.direct_io.query("*IDN?").split(",")[1] == "HLX-130"
    assert live.system.direct_io.write(b"BOGUS\n") == 6
    assert live.utility.error_query() == (-113, "Undefined header")
    assert live.utility.error_query().code == 0
    assert live.status.standard_event.event & 32  # command error
    assert live.status.status_byte.condition >= 0


def test_protection_trip_and_reset(live) -> None:
    out = live.output
    out.voltage_level = 10.0
    out.current_limit = 2.0
    out.protection.ovp = 8.0
    out.enabled = True
    assert live.status.questionable.condition & 1 or out.status.questionable.event & 1  # OV tripped
    out.protection.reset()
    out.protection.ovp = 66.0
    out.enabled = True
    live.operation.invalidate_all_attributes()
    assert out.enabled is True


def test_a_reply_that_never_comes_times_out(live) -> None:
    live.system.io_timeout = 200
    live.system.direct_io.write_string("SIM:FAULT:NOR ON,1")
    with pytest.raises(halvx.HalvexError) as caught:
        live.output.measure("voltage")
    assert (caught.value.status, caught.value.description) == live.last_error()
    assert "200 ms" in caught.value.description
    assert live.output.measure("voltage") >= 0.0  # the session goes on

"""Simulated sessions: every property group reads back what it wrote, enumerations, functions, threads."""
from __future__ import annotations

import threading
from typing import Any

import pytest

import halvx

from conftest import SIMULATED_RESOURCE


def resolve(drv: halvx.Driver, path: str) -> Any:
    owner = drv
    *parts, last = path.split(".")
    for part in parts:
        owner = getattr(owner, part)
    return owner, last


# Every writable property of the instrument, with a value unlike its default.
ROUND_TRIPS = [
    ("output.voltage_level", 12.5),
    ("output.current_limit", 1.25),
    ("output.current_limit_behavior", halvx.CurrentLimitBehavior.TRIP),
    ("output.enabled", True),
    ("output.triggered_voltage_level", 7.5),
    ("output.triggered_current_limit", 0.75),
    ("output.trigger_source", halvx.OutputTriggerSource.SOFTWARE),
    ("output.pon_state", halvx.PonState.FORCE),
    ("output.watchdog_delay", 30.0),
    ("output.protection.ovp", 21.5),
    ("output.protection.ocp", 2.5),
    ("output.protection.ovp_enabled", True),
    ("output.protection.ovp_limit", 22.0),
    ("output.status.operation.enable", 0x42),
    ("output.status.questionable.enable", 0x3),
    ("dcpwr.output.voltage_level", 3.5),
    ("dcpwr.output.current_limit", 0.5),
    ("dcpwr.output.enabled", True),
    ("dcpwr.output.trigger_source", halvx.TriggerSource.SOFTWARE),
    ("dcpwr.output.triggered_voltage_level", 4.5),
    ("dcpwr.output.triggered_current_limit", 0.25),
    ("system.io_timeout", 1500),
    ("system.recall_confirmation", True),
    ("system.configure.startup_priority", halvx.StartupPriority.CC),
    ("system.configure.remote_sensing", True),
    ("system.configure.one_control", halvx.OneControl.SERIES),
    ("system.external_control.cc_status_polarity", halvx.StatusPolarity.POSITIVE),
    ("system.external_control.cv_status_polarity", halvx.StatusPolarity.POSITIVE),
    ("system.external_control.output_status_polarity", halvx.StatusPolarity.POSITIVE),
    ("system.external_control.protection_status_polarity", halvx.StatusPolarity.POSITIVE),
    ("system.external_control.output_control_enabled", True),
    ("system.external_control.output_control_logic", halvx.ExternalLogic.HIGH),
    ("system.external_control.cc_control", halvx.ExternalSource.RESISTANCE_N),
    ("system.external_control.cv_control", halvx.ExternalSource.VOLTAGE),
    ("status.operation.enable", 0x0140),
    ("status.questionable.enable", 0x0203),
    ("status.standard_event.enable", 0x3C),
    ("status.status_byte.enable", 0x30),
    ("operation.cache", False),
    ("operation.range_check", False),
    ("operation.query_instrument_status", True),
    ("operation.record_coercions", True),
]

# Simulation serves properties from the cache; these go to the instrument (or are not kept) there.
LIVE_ONLY = {"output.pon_state", "system.io_timeout", "system.recall_confirmation"}
# Class features the instrument lacks: accepted in simulation, refused live.
SIMULATED_ONLY = {"output.current_limit_behavior", "output.protection.ovp_enabled"}


@pytest.fixture(params=["simulated", "live"])
def session(request):
    if request.param == "simulated":
        with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as drv:
            yield request.param, drv
    else:
        sim = request.getfixturevalue("sim")
        with halvx.Driver(sim.socket_resource, reset=True) as drv:
            yield request.param, drv


@pytest.mark.parametrize("path, value", ROUND_TRIPS, ids=[p for p, _ in ROUND_TRIPS])
def test_properties_read_back_what_was_written(session, path, value) -> None:
    mode, drv = session
    owner, name = resolve(drv, path)
    if mode == "simulated" and path == "status.questionable.enable":
        owner.enable = value  # accepted and not kept: the register lives in the instrument
        assert owner.enable == 0
        return
    if (mode, path in LIVE_ONLY, path in SIMULATED_ONLY) in (("simulated", True, False), ("live", False, True)):
        with pytest.raises((halvx.NotInitializedError, halvx.IoGeneralError, halvx.AttributeNotSupportedError)):
            setattr(owner, name, value)
            assert getattr(owner, name) == value
        return
    setattr(owner, name, value)
    got = getattr(owner, name)
    assert got == value
    assert type(got) is type(value)  # enumerations come back as their IntEnum, flags as bool


def test_every_writable_attribute_is_covered() -> None:
    descriptors = {}
    for cls in (halvx.Output, halvx.Protection, halvx.ClassOutput, halvx.System, halvx.Configure,
                halvx.ExternalControl, halvx.Operation, halvx.Identity):
        for value in vars(cls).values():
            if hasattr(value, "attribute"):
                descriptors[value.attribute] = value
    register_enables = {halvx.Attribute[f"HALVX_ATTR_{n}"] for n in (
        "OUTPUT_STATUS_OPERATION_ENABLE", "OUTPUT_STATUS_QUESTIONABLE_ENABLE", "STATUS_OPERATION_ENABLE",
        "STATUS_QUESTIONABLE_ENABLE", "STATUS_STANDARD_EVENT_ENABLE", "STATUS_BYTE_ENABLE")}
    writable = {a for a, t in halvx.ATTRIBUTE_TYPES.items() if t.writable}
    assert writable - set(descriptors) - register_enables == set()


def test_read_only_properties_refuse_writes_without_calling(drv) -> None:
    with pytest.raises(AttributeError):
        drv.operation.driver_setup = "x"
    with pytest.raises(AttributeError):
        drv.status.operation.condition = 1  # type: ignore[misc]
    assert drv.last_error() == (0, "")


def test_enumerations_accept_plain_integers(drv) -> None:
    drv.system.configure.one_control = 1
    assert drv.system.configure.one_control is halvx.OneControl.PARALLEL


def test_the_standard_event_enable_keeps_eight_bits(drv) -> None:
    drv.status.standard_event.enable = 0x1FF
    assert drv.status.standard_event.enable == 0xFF


def test_session_options_and_identity() -> None:
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True, cache=False, range_check=False,
                      driver_setup={"Model": "HLX-150"}) as drv:
        assert drv.operation.simulate is True
        assert drv.operation.cache is False
        assert drv.operation.range_check is False
        assert drv.operation.driver_setup == "Model=HLX-150"
        assert drv.operation.io_resource_descriptor == SIMULATED_RESOURCE
        assert drv.operation.channel_count == 1
        assert drv.identity.instrument_model == "HLX-150"
        assert drv.identity.prefix == "halvx"
        assert "HLX-150" in drv.identity.supported_instrument_models
        assert drv.identity.class_spec_major_version >= 1
        assert drv.identity.revision and drv.identity.vendor and drv.identity.description
        assert drv.identity.group_capabilities
    assert halvx.get_driver_attribute(halvx.Attribute.IVI_ATTR_SPECIFIC_DRIVER_PREFIX) == "halvx"


def test_outputs_by_name_and_index(drv) -> None:
    assert len(drv.outputs) == 1
    assert drv.outputs.names == ["OutputChannel1"]
    assert [o.name for o in drv.outputs] == ["OutputChannel1"]
    drv.outputs[1].voltage_level = 5.0
    assert drv.outputs["outputchannel1"].voltage_level == 5.0
    drv.outputs["OutputChannel1-OutputChannel1"].voltage_level = 6.0  # writes take ranges
    assert drv.output.voltage_level == 6.0


def test_class_configure_functions(session) -> None:
    mode, drv = session
    out = drv.dcpwr.output
    out.configure_voltage_level(9.0)
    out.configure_current_limit(halvx.CurrentLimitBehavior.REGULATE, 1.5)
    out.configure_enabled(True)
    out.configure_trigger_source(halvx.TriggerSource.IMMEDIATE)
    out.configure_triggered_voltage_level(2.0)
    out.configure_triggered_current_limit(0.2)
    assert (out.voltage_level, out.current_limit, out.enabled) == (9.0, 1.5, True)
    assert (out.triggered_voltage_level, out.triggered_current_limit) == (2.0, 0.2)
    assert out.trigger_source is halvx.TriggerSource.IMMEDIATE
    # Class features the instrument does not have say which function or value is not supported.
    for unsupported in (lambda: out.configure_ovp(True, 25.0), lambda: drv.output.protection.configure_ovp(False, 1),
                        lambda: out.configure_range(halvx.RangeType.VOLTAGE, 10.0),
                        lambda: out.query_state(halvx.OutputState.CONSTANT_VOLTAGE)):
        with pytest.raises((halvx.FunctionNotSupportedError, halvx.ValueNotSupportedError)) as caught:
            unsupported()
        assert caught.value.description.startswith("Does not support this class-compliant feature:")
    if mode == "live":
        assert drv.output.voltage_level == 9.0  # the same set point through the instrument's own view
        assert out.query_max_current_limit(5.0) == 3.0  # HLX-130: 60 V, 3 A
        assert out.query_max_voltage_level(1.0) == 60.0
        out.reset_output_protection()
        drv.dcpwr.trigger.initiate()
        drv.dcpwr.trigger.abort()


def test_utility_and_operation_functions(drv) -> None:
    assert drv.utility.error_query() == (0, "No error.")
    assert drv.utility.self_test().code == 0
    revision = drv.utility.revision_query()
    assert revision.driver and revision.instrument
    drv.utility.reset()
    drv.utility.reset_with_defaults()
    drv.utility.disable()
    drv.operation.invalidate_all_attributes()
    for unsupported in (drv.operation.reset_interchange_check, drv.operation.clear_interchange_warnings,
                        drv.operation.next_interchange_warning):
        with pytest.raises(halvx.FunctionNotSupportedError):
            unsupported()
    assert drv.operation.next_coercion_record() == ""
    assert drv.utility.error_message(halvx.Status.ERROR_BADLY_FORMED_SELECTOR) == \
        "The repeated capability selector is badly-formed."
    assert halvx.error_message(0) == "Success."


def test_memories_and_measure_all(drv) -> None:
    drv.system.memory.save(1)
    drv.system.memory.recall(1)
    assert drv.system.memory.preview(2) == (0.0, 0.0, 0.0, 0.0)
    assert isinstance(drv.output.measure_all(), halvx.Measurement)
    with pytest.raises(halvx.NotInitializedError):
        drv.status.clear()  # goes to the instrument even in simulation


def test_generic_attribute_access_and_raw_calls(drv) -> None:
    drv.set_attribute(halvx.Attribute.HALVX_ATTR_OUTPUT_OVP, 19.0, "OutputChannel1")
    assert drv.get_attribute(halvx.Attribute.IVIDCPWR_ATTR_OVP_LIMIT, "") == drv.output.protection.ovp_limit
    assert drv.get_attribute(halvx.Attribute.HALVX_ATTR_OUTPUT_OVP) == 19.0
    assert drv.call("halvx_InvalidateAllAttributes") == 0


def test_lock_is_recursive_and_threads_share_a_session(drv) -> None:
    with drv.lock(), drv.lock():
        drv.output.voltage_level = 1.0
    failures: list = []
    barrier = threading.Barrier(4, timeout=10)

    def work(index: int) -> None:
        try:
            barrier.wait()
            for step in range(50):
                with drv.lock():
                    drv.output.voltage_level = index + step / 100
                    assert drv.output.voltage_level == index + step / 100
                try:
                    drv.outputs["OutputChannel9"].voltage_level = 1.0
                except halvx.UnknownPhysicalIdentifierError as error:
                    # The text read under the session lock belongs to this call, not another thread's.
                    assert error.status == halvx.Status.ERROR_UNKNOWN_PHYSICAL_IDENTIFIER
        except BaseException as error:  # reported below
            failures.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=30)
    assert not any(t.is_alive() for t in threads)
    assert failures == []

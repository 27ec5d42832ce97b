"""Driver.safety in simulation: refusals raise SafetyEnvelopeError naming limit and source and
keep nothing; the program's limits narrow the option string's; reading, clearing, bad values."""
from __future__ import annotations

import math

import pytest

import halvx

from conftest import SIMULATED_RESOURCE

ENVELOPE = {"SafetyMaxVoltage": "12", "SafetyMaxCurrent": "1.5", "SafetyMaxOvp": "13", "SafetyMaxOcp": "1.6",
            "SafetyOutputAllowed": "false"}
BY_OPTION = "(set by DriverSetup of the option string)"


@pytest.fixture
def limited() -> halvx.Driver:
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True, driver_setup=ENVELOPE) as session:
        yield session


REFUSALS = [
    ("output.voltage_level", 12.5, "Voltage level 12.5 V is above the safety envelope's maximum voltage 12 V"),
    ("output.triggered_voltage_level", 20, "Triggered voltage level 20 V is above"),
    ("output.current_limit", 2, "Current limit 2 A is above the safety envelope's maximum current limit 1.5 A"),
    ("output.triggered_current_limit", 2, "Triggered current limit 2 A is above"),
    ("output.protection.ovp", 14, "OVP level 14 V is above the safety envelope's maximum OVP level 13 V"),
    ("output.protection.ocp", 2, "OCP level 2 A is above the safety envelope's maximum OCP level 1.6 A"),
    ("output.enabled", True, "Switching the output on is refused: the safety envelope does not allow the output on"),
]


@pytest.mark.parametrize("path,value,text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refused_with_limit_and_source_and_nothing_kept(limited: halvx.Driver, path: str, value: object,
                                                        text: str) -> None:
    *parents, name = path.split(".")
    owner: object = limited
    for part in parents:
        owner = getattr(owner, part)
    before = getattr(owner, name)
    with pytest.raises(halvx.SafetyEnvelopeError) as caught:
        setattr(owner, name, value)
    assert text in str(caught.value)
    assert BY_OPTION in str(caught.value)
    assert caught.value.status_code == halvx.Status.ERROR_SAFETY_ENVELOPE
    assert getattr(owner, name) == before


def test_the_program_narrows_and_clears_its_own_limit(limited: halvx.Driver) -> None:
    safety = limited.safety
    assert safety.limit("max_voltage") == (12.0, "option string")
    safety.max_voltage = 20  # looser: the option string's holds
    assert (safety.max_voltage, safety.source("max_voltage")) == (12.0, "option string")
    safety.max_voltage = 5
    assert (safety.max_voltage, safety.source("max_voltage")) == (5.0, "program")
    with pytest.raises(halvx.SafetyEnvelopeError, match=r"maximum voltage 5 V \(set by the program"):
        limited.output.voltage_level = 6
    del safety.max_voltage
    limited.output.voltage_level = 6
    assert limited.output.voltage_level == 6


def test_no_envelope_reads_as_unset_and_refuses_nothing(drv: halvx.Driver) -> None:
    assert drv.safety.limit("max_voltage") == (None, None)
    assert drv.safety.output_allowed is None
    assert drv.safety.safe_state == (False, 1.0)
    drv.output.voltage_level = 60
    drv.output.enabled = True


def test_bad_values(limited: halvx.Driver) -> None:
    with pytest.raises(halvx.InvalidValueError):
        limited.safety.max_current = math.nan
    with pytest.raises(halvx.InvalidValueError):
        limited.safety.output_allowed = 0.5
    with pytest.raises(halvx.BadOptionValueError, match="SafetyMaxVoltage"):
        halvx.Driver(SIMULATED_RESOURCE, simulate=True, driver_setup={"SafetyMaxVoltage": "twelve"})


def test_enter_safe_state_in_simulation_stores_zero_and_off(drv: halvx.Driver) -> None:
    drv.output.voltage_level = 7
    drv.output.enabled = True
    drv.safety.enter_safe_state()
    assert (drv.output.voltage_level, drv.output.enabled) == (0.0, False)

"""The instrument's status is checked after each call unless the caller turns it off: a setting the
instrument rejects raises with the instrument's error code and text, against halvx-sim."""
from __future__ import annotations

import pytest

import halvx

from conftest import SIMULATED_RESOURCE

OUT_OF_RANGE = halvx.InstrumentError(-222, "Data out of range")


@pytest.mark.parametrize("kwargs, checked", [
    ({}, True),
    ({"query_instrument_status": False}, False),
    ({"options": {"QueryInstrStatus": False}}, False),  # the option string's word wins over the default
    ({"query_instrument_status": None}, False),  # left to the driver, whose default is off
], ids=["default", "keyword-off", "options-off", "left-to-driver"])
def test_a_rejected_setting_raises_unless_the_check_is_off(sim, kwargs, checked) -> None:
    with halvx.Driver(sim.socket_resource, reset=True, **kwargs) as drv:
        drv.status.clear()
        assert drv.operation.query_instrument_status is checked
        drv.output.voltage_level = 12.0
        if checked:
            with pytest.raises(halvx.InstrumentStatusError) as caught:
                drv.output.voltage_level = 500.0  # the HLX-130 goes to 60 V
            assert caught.value.status == halvx.Status.ERROR_INSTRUMENT_STATUS
            assert caught.value.instrument_errors == [OUT_OF_RANGE]
            assert "(instrument: -222, Data out of range)" in str(caught.value)
            assert drv.utility.error_query().code == 0  # the entry travels on the exception
        else:
            drv.output.voltage_level = 500.0  # unnoticed: the entry waits in the queue
            assert drv.utility.error_query() == OUT_OF_RANGE
        drv.operation.invalidate_all_attributes()
        assert drv.output.voltage_level == 12.0  # the instrument kept its setting either way


def test_a_status_check_without_an_answer_is_a_timeout_not_an_instrument_error(sim) -> None:
    with halvx.Driver(sim.socket_resource, reset=True, timeout=300) as drv:
        drv.system.direct_io.write_string("SIM:FAULT:NOR ON,1")  # the next query, "*ESR?", gets no reply
        try:
            with pytest.raises(TimeoutError) as caught:
                drv.output.voltage_level = 5.0
            assert not isinstance(caught.value, halvx.InstrumentStatusError)
            assert "300 ms" in caught.value.description
        finally:
            drv.system.direct_io.write_string("SIM:FAULT:CLE")
        drv.output.voltage_level = 6.0  # the session goes on, still checked


def test_the_default_is_in_the_option_string_and_applies_in_simulation() -> None:
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as drv:
        assert "QueryInstrStatus=true" in drv.option_string
        assert drv.operation.query_instrument_status is True
        drv.output.voltage_level = 5.0  # nothing to poll in simulation: no cost, no failure
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True, query_instrument_status=None) as drv:
        assert "QueryInstrStatus" not in drv.option_string

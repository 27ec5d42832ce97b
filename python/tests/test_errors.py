"""Failing statuses raised as HalvexError subclasses with the session's text; closing on exceptions."""
from __future__ import annotations

import ctypes
import gc
import threading

import pytest

import halvx

from conftest import SIMULATED_RESOURCE


def assert_raised(caught, cls, text: str) -> None:
    assert type(caught.value) is cls
    assert caught.value.status == cls.status_code
    assert caught.value.description == text
    assert f"[status 0x{cls.status_code & 0xFFFFFFFF:08X}]" in str(caught.value)


@pytest.mark.parametrize("action, cls, text", [
    (lambda d: d.get_attribute(1150031), halvx.InvalidAttributeError, "Attribute ID '%1' not recognized."),
    (lambda d: d.get_attribute(halvx.Attribute.IVI_ATTR_CACHE, kind="real64"), halvx.TypesDoNotMatchError, None),
    (lambda d: d.set_attribute(halvx.Attribute.IVI_ATTR_LOGICAL_NAME, "x"), halvx.AttrNotWritableError, None),
    (lambda d: d.outputs["OutputChannel1-OutputChannel1"].voltage_level, halvx.BadlyFormedSelectorError,
     "The repeated capability selector is badly-formed."),
    (lambda d: setattr(d.outputs["OutputChannel2"], "voltage_level", 1.0), halvx.UnknownPhysicalIdentifierError, None),
    (lambda d: setattr(d.outputs["ch3-ch1"], "voltage_level", 1.0), halvx.InvalidRangeInSelectorError, None),
    (lambda d: d.outputs.name(0), halvx.InvalidValueError, None),
    (lambda d: setattr(d.operation, "interchange_check", True), halvx.ValueNotSupportedError, None),
    (lambda d: d.call("halvx_Measure", b"", 1, None), halvx.NullPointerError, "Parameter Measurement is VI_NULL."),
])
def test_failures_raise_their_class_with_the_session_text(drv, action, cls, text) -> None:
    with pytest.raises(cls) as caught:
        action(drv)
    stored_code, stored_text = drv.last_error()
    assert_raised(caught, cls, stored_text if text is None else text)
    assert stored_code == cls.status_code and stored_text
    drv.clear_error()
    assert drv.last_error() == (0, "")


@pytest.mark.parametrize("kwargs, cls", [
    ({"options": "Simulate=maybe"}, halvx.BadOptionValueError),
    ({"simulate": True, "driver_setup": "Model=XYZ", "id_query": True}, halvx.IdQueryFailedError),
    ({}, halvx.HalvexError),  # nothing listens on the port
])
def test_a_failed_open_raises_with_the_thread_text(kwargs, cls) -> None:
    with pytest.raises(cls) as caught:
        halvx.Driver("TCPIP0::127.0.0.1::1::SOCKET", **kwargs)
    assert caught.value.status < 0 and caught.value.description
    assert caught.value.function == "halvx_InitWithOptions"


def test_calls_after_close_raise_invalid_session_handle(drv) -> None:
    drv.close()
    drv.close()  # a second close does nothing
    assert drv.closed and drv.handle == 0
    with pytest.raises(halvx.InvalidSessionHandleError) as caught:
        drv.output.voltage_level = 1.0
    assert caught.value.description


def test_the_context_manager_closes_on_exceptions() -> None:
    with pytest.raises(KeyError):
        with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as drv:
            handle = drv.handle
            raise KeyError("boom")
    assert drv.closed
    # The library no longer knows the handle.
    assert drv.library.close(handle) == halvx.Status.ERROR_INVALID_SESSION_HANDLE


def test_the_context_manager_keeps_the_driver_error_that_left_the_block() -> None:
    with pytest.raises(halvx.InvalidAttributeError):
        with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as drv:
            drv.get_attribute(1150031)
    assert drv.closed


def test_an_abandoned_driver_is_closed_when_collected() -> None:
    drv = halvx.Driver(SIMULATED_RESOURCE, simulate=True)
    handle, library = drv.handle, drv.library
    del drv
    gc.collect()
    assert library.close(handle) == halvx.Status.ERROR_INVALID_SESSION_HANDLE


def test_errors_of_one_session_do_not_leak_into_another() -> None:
    with halvx.Driver(SIMULATED_RESOURCE, simulate=True) as a, halvx.Driver(SIMULATED_RESOURCE, simulate=True) as b:
        with pytest.raises(halvx.InvalidAttributeError):
            a.get_attribute(1150031)
        assert b.last_error() == (0, "")


def test_the_thread_error_of_a_failed_open_stays_on_its_thread() -> None:
    seen = []

    def open_badly() -> None:
        try:
            halvx.Driver(SIMULATED_RESOURCE, options="Simulate=maybe")
        except halvx.BadOptionValueError as error:
            seen.append(error.description)

    thread = threading.Thread(target=open_badly)
    thread.start()
    thread.join(timeout=10)
    assert seen and seen[0]
    code = ctypes.c_int32()
    halvx.load_library().ClearError(0)
    halvx.load_library().GetError(0, ctypes.byref(code), 0, None)
    assert code.value == 0


def test_warnings_are_python_warnings(drv) -> None:
    with pytest.warns(halvx.HalvexWarning) as record:
        drv._core.raise_for(halvx.Status.WARN_NSUP_SELF_TEST, "halvx_self_test")
    assert record[0].message.status == halvx.Status.WARN_NSUP_SELF_TEST


S, V = halvx.Status, halvx.VisaStatus
KINDS = (TimeoutError, ConnectionError, NotImplementedError)


# Each status against the class it raises and the builtin kind that also catches it (None: no kind).
@pytest.mark.parametrize("status, cls, kind", [
    (S.ERROR_IO_TIMEOUT, halvx.IoTimeoutError, TimeoutError),
    (V.VI_ERROR_TMO, halvx.VisaTimeoutError, TimeoutError),
    (S.ERROR_IO_GENERAL, halvx.IoGeneralError, ConnectionError),
    (V.VI_ERROR_IO, halvx.VisaIoError, ConnectionError),
    (V.VI_ERROR_CONN_LOST, halvx.VisaConnectionLostError, ConnectionError),
    (V.VI_ERROR_RSRC_NFOUND, halvx.VisaResourceNotFoundError, ConnectionError),
    (S.ERROR_FUNCTION_NOT_SUPPORTED, halvx.FunctionNotSupportedError, NotImplementedError),
    (S.ERROR_ATTRIBUTE_NOT_SUPPORTED, halvx.AttributeNotSupportedError, NotImplementedError),
    (S.ERROR_VALUE_NOT_SUPPORTED, halvx.ValueNotSupportedError, NotImplementedError),
    (S.ERROR_MODEL_NOT_SUPPORTED, halvx.ModelNotSupportedError, NotImplementedError),
    (V.VI_ERROR_NSUP_OPER, halvx.VisaOperationNotSupportedError, NotImplementedError),
    # A malformed name is the caller's mistake, not a connection that failed.
    (S.ERROR_RESOURCE_UNKNOWN, halvx.ResourceUnknownError, None),
    (S.ERROR_INSTRUMENT_STATUS, halvx.InstrumentStatusError, None),
    (S.ERROR_FAILURE, halvx.FailureError, None),
    (V.VI_ERROR_ABORT, halvx.VisaError, None),  # a VISA code without a class of its own
])
def test_each_status_raises_its_class_and_kind(status, cls, kind) -> None:
    error = halvx.error_for(status, "what happened", "halvx_Measure")
    assert type(error) is cls and error.status == status
    assert isinstance(error, halvx.HalvexError)
    assert [k for k in KINDS if isinstance(error, k)] == ([kind] if kind else [])
    if isinstance(error, OSError):
        assert error.errno is None and error.strerror == "what happened"  # not the status taken for an errno
    if kind is not None:
        with pytest.raises(kind):
            raise error
    assert str(error) == f"halvx_Measure: what happened [status 0x{status & 0xFFFFFFFF:08X}]"
    assert error.status_name == status.name


def test_the_instrument_errors_travel_with_the_exception() -> None:
    said = [halvx.InstrumentError(-113, "Undefined header"), halvx.InstrumentError(-222, "Data out of range")]
    error = halvx.error_for(S.ERROR_INSTRUMENT_STATUS, "Instrument error detected.", "halvx_SetOvp", said)
    assert error.instrument_errors == said
    assert str(error) == ("halvx_SetOvp: Instrument error detected. (instrument: -113, Undefined header; "
                          "-222, Data out of range) [status 0xBFFA0001]")
    assert halvx.error_for(S.ERROR_INVALID_VALUE, "x").instrument_errors == []

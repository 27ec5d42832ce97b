"""Service requests for the Driver: the status byte's bits, the hvx_ functions that deliver requests,
and waiting for an operation to complete with a request where the transport delivers them."""
from __future__ import annotations

import ctypes
import enum
import math
import time
from typing import Callable, Optional

from ._library import Library
from .constants import Status, VisaStatus
from .errors import HalvexError, error_for

# How often wait_for_operation_complete asks "*ESR?" where no request can wake it.
_ESR_POLL_S = 0.02
# The standard event status register's operation complete bit, and the status byte's bit that
# summarises that register (*ESR? masked by *ESE).
_ESR_OPC = 1
_STB_ESB = 32


class StatusByte(enum.IntFlag):
    """The IEEE 488.2 status byte of a service request (bit 6 is RQS in a serial poll, MSS in
    "*STB?"; the request itself set it)."""

    NONE = 0
    EAV = 4    # the error queue is not empty
    QUES = 8   # questionable summary: a protection tripped (see the questionable event register)
    MAV = 16   # message available
    ESB = 32   # event status summary (*ESR? masked by *ESE)
    RQS = 64   # request service / master summary
    OPER = 128  # operation summary


def wait_ms(timeout: Optional[float]) -> int:
    """A wait's time-out as hvx_wait_service_request takes it: None waits without limit (-1), 0
    only looks, a fraction rounds up to the next whole millisecond."""
    if timeout is None:
        return -1
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"timeout is a number of milliseconds or None, not {timeout!r}")
    if not 0 <= timeout <= (1 << 31) - 1:  # False for NaN too
        raise ValueError(f"timeout {timeout!r} ms is outside 0 to {(1 << 31) - 1} ms (None: no limit)")
    return math.ceil(timeout)


class Functions:
    """The service-request functions of one loaded library, typed on first use."""

    __slots__ = ("enable", "wait", "disable", "poll_interval")

    def __init__(self, library: Library) -> None:
        def typed(name: str, *argtypes: type) -> Callable[..., int]:
            function = library.optional_function(name)
            if function is None:
                raise NotImplementedError(f"{library.path} has no {name}: this libhalvx is older than service requests")
            function.argtypes = list(argtypes)  # type: ignore[attr-defined]
            function.restype = ctypes.c_int32  # type: ignore[attr-defined]
            return function

        self.enable = typed("hvx_enable_service_request", ctypes.c_uint32)
        self.wait = typed("hvx_wait_service_request", ctypes.c_uint32, ctypes.c_int32, ctypes.POINTER(ctypes.c_int16))
        self.disable = typed("hvx_disable_service_request", ctypes.c_uint32)
        self.poll_interval = typed("hvx_set_service_request_poll_interval", ctypes.c_uint32, ctypes.c_int32)


def timeout_error(what: str, timeout_ms: float) -> HalvexError:
    """The package's time-out error (VisaTimeoutError, a TimeoutError) for a wait of its own."""
    return error_for(VisaStatus.VI_ERROR_TMO, f"{what}: nothing came within {timeout_ms:g} ms", what)


def not_delivered(error: HalvexError) -> bool:
    """Whether enabling failed because this session cannot deliver requests at all (simulation, a
    transport without them), so that polling must do instead."""
    return error.status in (Status.ERROR_FUNCTION_NOT_SUPPORTED, VisaStatus.VI_ERROR_NSUP_OPER,
                            VisaStatus.VI_ERROR_INV_EVENT, VisaStatus.VI_ERROR_INV_MECH)


def remaining_ms(deadline: float) -> int:
    """Whole milliseconds until a time.monotonic() deadline, at least 0."""
    return max(0, math.ceil((deadline - time.monotonic()) * 1000))


__all__ = ["StatusByte"]

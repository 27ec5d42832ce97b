"""The safety envelope and the safe state of a session (Driver.safety), over the library's
hvx_get_safety_limit, hvx_set_safety_limit, hvx_clear_safety_limit, hvx_get_safe_state and
hvx_enter_safe_state; and the exit hook that takes sessions with the safe state on to it before
the interpreter's own clean-up closes them.

    drv.safety.max_voltage = 12          # the program's limit: applies where it is the tightest
    drv.safety.max_voltage               # 12.0, the active value (None when no limit is set)
    drv.safety.source("max_voltage")     # "program", "option string", "store" or None
    del drv.safety.max_voltage           # drops the program's own value
    drv.safety.enter_safe_state()        # ramp to 0 V at the session's rate, then output off

A setting outside the envelope raises SafetyEnvelopeError and sends nothing.
"""
from __future__ import annotations

import atexit
import ctypes
import threading
import weakref
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Tuple

if TYPE_CHECKING:
    from .driver import Driver

# extensions.h HVX_SAFETY_* and HVX_SAFETY_SOURCE_*.
LIMITS: Dict[str, int] = {"max_voltage": 1, "max_current": 2, "max_ovp": 3, "max_ocp": 4, "output_allowed": 5}
SOURCES: Dict[int, Optional[str]] = {0: None, 1: "store", 2: "option string", 3: "program"}

_Function = Callable[..., int]


def _function(driver: "Driver", name: str, argtypes: List[Any]) -> _Function:
    function = driver.library.optional_function(name)
    if function is None:
        raise NotImplementedError(f"this libhalvx.so has no {name}")
    setattr(function, "argtypes", argtypes)
    setattr(function, "restype", ctypes.c_int32)
    return function


def _raise_for(driver: "Driver", status: int, name: str) -> None:
    from .driver import _Core
    _Core(driver.library, driver.handle).raise_for(status, name)


class Safety:
    """The envelope's limits of one session (see the module's text)."""

    __slots__ = ("_driver",)

    def __init__(self, driver: "Driver") -> None:
        self._driver = driver

    @property
    def max_voltage(self) -> Optional[float]:
        """Maximum voltage level, V (None: unset). Setting it sets the program's value; del drops it."""
        return self.limit("max_voltage")[0]

    @max_voltage.setter
    def max_voltage(self, value: float) -> None:
        self.set_limit("max_voltage", value)

    @max_voltage.deleter
    def max_voltage(self) -> None:
        self.clear_limit("max_voltage")

    @property
    def max_current(self) -> Optional[float]:
        """Maximum current limit, A (None: unset)."""
        return self.limit("max_current")[0]

    @max_current.setter
    def max_current(self, value: float) -> None:
        self.set_limit("max_current", value)

    @max_current.deleter
    def max_current(self) -> None:
        self.clear_limit("max_current")

    @property
    def max_ovp(self) -> Optional[float]:
        """Maximum OVP level, V (None: unset)."""
        return self.limit("max_ovp")[0]

    @max_ovp.setter
    def max_ovp(self, value: float) -> None:
        self.set_limit("max_ovp", value)

    @max_ovp.deleter
    def max_ovp(self) -> None:
        self.clear_limit("max_ovp")

    @property
    def max_ocp(self) -> Optional[float]:
        """Maximum OCP level, A (None: unset)."""
        return self.limit("max_ocp")[0]

    @max_ocp.setter
    def max_ocp(self, value: float) -> None:
        self.set_limit("max_ocp", value)

    @max_ocp.deleter
    def max_ocp(self) -> None:
        self.clear_limit("max_ocp")

    @property
    def output_allowed(self) -> Optional[float]:
        """1.0 when the output may be switched on, 0.0 when not; None when unset."""
        return self.limit("output_allowed")[0]

    @output_allowed.setter
    def output_allowed(self, value: float) -> None:
        self.set_limit("output_allowed", value)

    @output_allowed.deleter
    def output_allowed(self) -> None:
        self.clear_limit("output_allowed")


    def limit(self, name: str) -> Tuple[Optional[float], Optional[str]]:
        """The active value of a limit and where it was set; (None, None) when no layer sets it.
        output_allowed reads as 1.0 or 0.0."""
        get = _function(self._driver, "hvx_get_safety_limit",
                        [ctypes.c_uint32, ctypes.c_int32, ctypes.POINTER(ctypes.c_double),
                         ctypes.POINTER(ctypes.c_int32)])
        value, source = ctypes.c_double(0.0), ctypes.c_int32(0)
        status = get(self._driver.handle, LIMITS[name], ctypes.byref(value), ctypes.byref(source))
        _raise_for(self._driver, status, "hvx_get_safety_limit")
        if source.value == 0:
            return None, None
        return value.value, SOURCES.get(source.value)

    def set_limit(self, name: str, value: float) -> None:
        """Sets the program's value of a limit (output_allowed: True or False)."""
        put = _function(self._driver, "hvx_set_safety_limit", [ctypes.c_uint32, ctypes.c_int32, ctypes.c_double])
        _raise_for(self._driver, put(self._driver.handle, LIMITS[name], float(value)), "hvx_set_safety_limit")

    def clear_limit(self, name: str) -> None:
        """Drops the program's value of a limit; the store's and the option string's stay."""
        clear = _function(self._driver, "hvx_clear_safety_limit", [ctypes.c_uint32, ctypes.c_int32])
        _raise_for(self._driver, clear(self._driver.handle, LIMITS[name]), "hvx_clear_safety_limit")

    def source(self, name: str) -> Optional[str]:
        """Where the active value of a limit was set, or None."""
        return self.limit(name)[1]

    @property
    def safe_state(self) -> Tuple[bool, float]:
        """Whether the session takes the safe state when the program ends without close(), and
        the ramp rate in volts per second."""
        get = _function(self._driver, "hvx_get_safe_state",
                        [ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint16), ctypes.POINTER(ctypes.c_double)])
        enabled, rate = ctypes.c_uint16(0), ctypes.c_double(0.0)
        _raise_for(self._driver, get(self._driver.handle, ctypes.byref(enabled), ctypes.byref(rate)),
                   "hvx_get_safe_state")
        return bool(enabled.value), rate.value

    def enter_safe_state(self) -> None:
        """Ramps the voltage level to 0 V at the session's rate, then switches the output off;
        blocks for the ramp."""
        enter = _function(self._driver, "hvx_enter_safe_state", [ctypes.c_uint32])
        _raise_for(self._driver, enter(self._driver.handle), "hvx_enter_safe_state")


# ---- The end of the interpreter

_open: "weakref.WeakSet[Driver]" = weakref.WeakSet()
_hook_lock = threading.Lock()
_hooked = False


def _at_exit() -> None:
    # An unhandled exception or KeyboardInterrupt ends here too. Sessions still open at this point
    # were not closed by the program: those with the safe state on take it before the
    # interpreter's finalizers close them (which would leave the C library nothing to do).
    for driver in list(_open):
        try:
            if not driver.closed and driver.safety.safe_state[0]:
                driver.safety.enter_safe_state()
        except Exception:  # noqa: BLE001 - the interpreter is ending; one session must not stop the next
            pass


def track(driver: "Driver") -> None:
    """Called by Driver once its session is open (after its finalizer exists, so that this hook,
    registered later, runs before the finalizers at exit)."""
    global _hooked
    _open.add(driver)
    with _hook_lock:
        if not _hooked:
            atexit.register(_at_exit)
            _hooked = True


__all__ = ["Safety", "LIMITS", "SOURCES"]

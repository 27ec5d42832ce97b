"""The Driver class: one halvx session with the instrument as Python properties and methods."""
from __future__ import annotations

import contextlib
import ctypes
import math
import os
import re
import time
import warnings
import weakref
from types import TracebackType
from typing import (Any, Callable, Dict, Generic, Iterable, Iterator, List, Mapping, NamedTuple, Optional, Tuple,
                    Type, TypeVar, Union, overload)

from . import _iolog, _srq
from . import safety as _safety
from . import workbench as _workbench
from ._library import Library, load_library
from ._strict import Strict
from .constants import (ATTRIBUTE_TYPES, Attribute, CurrentLimitBehavior, ExternalLogic, ExternalSource,
                        MeasurementType, OneControl, OutputState, OutputTriggerSource, PonState, RangeType,
                        StartupPriority, Status, StatusPolarity, TriggerSource, VisaStatus)
from ._srq import StatusByte
from .errors import HalvexError, HalvexWarning, InstrumentError, error_for
from .workbench import ProgressCallback, RampReport, SequenceReport, StepLike

_ERROR_TEXT_SIZE = 1024
# Functions documented with "buffer of 256" write at most that many bytes.
_FIXED_TEXT_SIZE = 256
# Records and warnings are taken from a queue by the call itself, so there is no second try with a
# larger buffer: one generous buffer instead.
_QUEUE_TEXT_SIZE = 1 << 16
_DEFAULT_READ_SIZE = 1 << 16
# The instrument's error queue holds a few dozen entries at most; the bound keeps a broken reply
# from looping.
_ERROR_QUEUE_BOUND = 64

# Python names of the six session options and the option-string names the driver knows them by.
SESSION_OPTIONS = {
    "simulate": "Simulate",
    "cache": "Cache",
    "range_check": "RangeCheck",
    "query_instrument_status": "QueryInstrStatus",
    "record_coercions": "RecordCoercions",
    "interchange_check": "InterchangeCheck",
}

OptionValue = Union[bool, int, float, str]
OptionsArg = Union[str, Mapping[str, OptionValue], None]

# The library takes I/O time-outs in whole milliseconds, 1 to the largest ViInt32.
_TIMEOUT_MAX_MS = (1 << 31) - 1
_IO_TIMEOUT_NAME = re.compile(r"(?:^|,)\s*iotimeout\s*=", re.IGNORECASE)


def _timeout_ms(timeout: float) -> int:
    """A time-out in milliseconds as the library takes it: a fraction rounds up to the next whole
    millisecond. Neither 0, a negative, NaN nor infinity (PyVISA's "wait for ever") is accepted:
    every library call ends within its time-out."""
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"timeout is a number of milliseconds, not {timeout!r}")
    if not 0 < timeout <= _TIMEOUT_MAX_MS:  # False for NaN too
        raise ValueError(f"timeout {timeout!r} ms is outside 1 to {_TIMEOUT_MAX_MS} ms")
    return max(1, math.ceil(timeout))


def _names_io_timeout(options: OptionsArg) -> bool:
    if options is None:
        return False
    if isinstance(options, str):
        return _IO_TIMEOUT_NAME.search(options) is not None
    return any(name.strip().lower() == "iotimeout" for name in options)


def _text(value: OptionValue) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    text = str(value).strip()
    if not text or "," in text or "=" in text:
        raise ValueError(f"option value {value!r} is empty or contains ',' or '='")
    return text


def _pairs(options: Mapping[str, OptionValue]) -> List[str]:
    pairs = []
    for name, value in options.items():
        if not name.strip() or "," in name or "=" in name:
            raise ValueError(f"option name {name!r} is empty or contains ',' or '='")
        pairs.append(f"{name.strip()}={_text(value)}")
    return pairs


def build_option_string(options: OptionsArg = None, driver_setup: OptionsArg = None, *,
                        timeout: Optional[float] = None, **session_options: Optional[bool]) -> str:
    """The option string for halvx_InitWithOptions. The named session options come first, then
    `options` (a mapping or a ready string, passed through; where it names a session option again,
    its value wins), then DriverSetup, which must be last because it takes the rest of the string.
    `timeout` (milliseconds) becomes "IoTimeout=<ms>" in DriverSetup; naming IoTimeout in options
    or driver_setup as well is refused."""
    if timeout is not None and (_names_io_timeout(options) or _names_io_timeout(driver_setup)):
        raise ValueError("give the time-out once: timeout= or IoTimeout in options or driver_setup")
    parts: List[str] = []
    for key, value in session_options.items():
        if key not in SESSION_OPTIONS:
            raise TypeError(f"unknown session option {key!r}; known: {', '.join(SESSION_OPTIONS)}")
        if value is not None:
            parts.append(f"{SESSION_OPTIONS[key]}={_text(bool(value))}")
    if isinstance(options, str):
        if "driversetup" in options.lower().replace(" ", ""):
            raise ValueError("give DriverSetup through driver_setup=, not inside options")
        if options.strip():
            parts.append(options.strip())
    elif options is not None:
        parts.extend(_pairs(options))
    setup_pairs: List[str] = []
    if isinstance(driver_setup, str):
        if driver_setup.strip():
            setup_pairs.append(driver_setup.strip())
    elif driver_setup is not None:
        setup_pairs.extend(_pairs(driver_setup))
    if timeout is not None:
        setup_pairs.append(f"IoTimeout={_timeout_ms(timeout)}")
    if driver_setup is not None or setup_pairs:
        parts.append("DriverSetup=" + ", ".join(setup_pairs))
    return ", ".join(parts)


# ---- The session core --------------------------------------------------------------------------


class _Core:
    """A session handle with the library; every call goes through call() for its error handling."""

    __slots__ = ("library", "handle")

    def __init__(self, library: Library, handle: int) -> None:
        self.library = library
        self.handle = handle

    def last_error(self) -> Tuple[int, str]:
        """The session's (closed: the calling thread's) last error: status and description."""
        code = ctypes.c_int32(0)
        size = _ERROR_TEXT_SIZE
        for _ in range(3):  # the text can only grow between tries when another thread fails
            buffer = ctypes.create_string_buffer(size)
            needed = self.library.GetError(self.handle, ctypes.byref(code), size, buffer)
            if needed <= size:
                break
            size = needed
        return code.value, buffer.value.decode("utf-8", "replace")

    def raise_for(self, status: int, function: str) -> int:
        """Raises the HalvexError of a failing status and warns of a warning status."""
        if status < 0:
            stored, text = self.last_error()
            if stored != status:
                text = error_message(status, self.library)
            said = self.drain_instrument_errors() if status == Status.ERROR_INSTRUMENT_STATUS else []
            raise error_for(status, text, function, said)
        if status > 0:
            warnings.warn(HalvexWarning(status, error_message(status, self.library), function), stacklevel=4)
        return status

    def drain_instrument_errors(self) -> List[InstrumentError]:
        """Reads the instrument's error queue once (bounded) for the exception that reports the
        instrument's failure; the caller holds the session lock, so the entries are the failing
        call's. A query that fails ends the reading without hiding the original failure."""
        entries: List[InstrumentError] = []
        if not self.handle:
            return entries
        code = ctypes.c_int32()
        message = ctypes.create_string_buffer(_FIXED_TEXT_SIZE * 2)
        for _ in range(_ERROR_QUEUE_BOUND):
            if self.library.error_query(self.handle, ctypes.byref(code), message) < 0 or code.value == 0:
                break
            entries.append(InstrumentError(code.value, message.value.decode("utf-8", "replace")))
        return entries

    @contextlib.contextmanager
    def locked(self) -> Iterator[None]:
        """Holds the session's recursive lock, so that a status and its error text belong together
        and a sequence of calls runs uninterrupted by other threads."""
        handle = self.handle
        status = self.library.LockSession(handle, None) if handle else -1
        try:
            yield
        finally:
            if status == 0:
                self.library.UnlockSession(handle, None)

    def call(self, name: str, *args: Any) -> int:
        """Calls halvx_<name>(handle, *args); raises on failure, returns the status otherwise."""
        function = getattr(self.library, name)
        with self.locked():
            return self.raise_for(function(self.handle, *args), "halvx_" + name)

    def call_string(self, name: str, *args: Any, size: int = 1024, retry: bool = True) -> str:
        """Calls a function that fills a string buffer (args, then size and buffer) by the buffer rule."""
        function = getattr(self.library, name)
        with self.locked():
            for _ in range(3):
                buffer = ctypes.create_string_buffer(size)
                status = function(self.handle, *args, size, buffer)
                if status < 0:
                    self.raise_for(status, "halvx_" + name)
                if status <= size or not retry:
                    break
                size = status
            return buffer.value.decode("utf-8", "replace")

    # ---- Attributes

    def get_attribute(self, attribute: int, channel: str = "", kind: Optional[str] = None) -> Any:
        """The attribute's value through the getter of its kind (its own kind when None)."""
        kind = kind or _kind_of(attribute)
        name = _channel_bytes(channel)
        if kind == "string":
            return self.call_string("GetAttributeViString", name, attribute)
        ctype, function = _GETTERS[kind]
        value = ctype()
        self.call(function, name, attribute, ctypes.byref(value))
        return bool(value.value) if kind == "bool" else value.value

    def set_attribute(self, attribute: int, value: Any, channel: str = "", kind: Optional[str] = None) -> None:
        """Sets the attribute through the setter of its kind (its own kind when None)."""
        kind = kind or _kind_of(attribute)
        name = _channel_bytes(channel)
        if kind == "string":
            self.call("SetAttributeViString", name, attribute, str(value).encode())
        elif kind == "bool":
            self.call("SetAttributeViBoolean", name, attribute, 1 if value else 0)
        elif kind == "real64":
            self.call("SetAttributeViReal64", name, attribute, float(value))
        elif kind == "int32":
            self.call("SetAttributeViInt32", name, attribute, int(value))
        elif kind == "session":
            self.call("SetAttributeViSession", name, attribute, int(value))
        else:
            raise ValueError(f"unknown attribute kind {kind!r}")


_GETTERS: Dict[str, Tuple[Type[Union[ctypes.c_uint16, ctypes.c_int32, ctypes.c_double, ctypes.c_uint32]], str]] = {
    "bool": (ctypes.c_uint16, "GetAttributeViBoolean"),
    "int32": (ctypes.c_int32, "GetAttributeViInt32"),
    "real64": (ctypes.c_double, "GetAttributeViReal64"),
    "session": (ctypes.c_uint32, "GetAttributeViSession"),
}


def _kind_of(attribute: int) -> str:
    try:
        return ATTRIBUTE_TYPES[Attribute(attribute)].kind
    except ValueError:
        # Unknown to this package: let the library judge it (it reports an invalid attribute).
        return "int32"


def _channel_bytes(channel: Optional[str]) -> bytes:
    return (channel or "").encode("utf-8")


def error_message(status: int, library: Optional[Library] = None) -> str:
    """The fixed text of a status code ("" for codes without one); needs no session."""
    lib = library or load_library()
    buffer = ctypes.create_string_buffer(_FIXED_TEXT_SIZE * 2)
    lib.error_message(0, status, buffer)
    return buffer.value.decode("utf-8", "replace")


def get_driver_attribute(attribute: int, library: Optional[Library] = None) -> Any:
    """An attribute that needs no session (driver prefix, vendor, revision, supported models ...)."""
    return _Core(library or load_library(), 0).get_attribute(attribute)


# ---- Attribute descriptors ----------------------------------------------------------------------

T = TypeVar("T")
E = TypeVar("E", bound=int)


class _Group:
    """Base of every part of the instrument: a session core and the channel it addresses. Parts
    have no instance dictionary: a name they do not define is refused, not stored. (They do without
    Strict's suggesting setter: every property write and every `drv.output` passes through here,
    and a setter written in Python would add about a microsecond to each call.)"""

    __slots__ = ("_core", "_channel")
    _core: _Core
    _channel: str

    def __init__(self, core: _Core, channel: str = "") -> None:
        self._core = core
        self._channel = channel


class _Attr(Generic[T]):
    """A Python property over one attribute ID; channel attributes use the owner's channel."""

    def __init__(self, attribute: Attribute, convert: Callable[[Any], T], doc: str = "") -> None:
        self.attribute = attribute
        self.type = ATTRIBUTE_TYPES[attribute]
        self.convert = convert
        self.__doc__ = f"{doc} ({attribute.name}{'' if self.type.writable else ', read-only'})"

    def __set_name__(self, owner: type, name: str) -> None:
        self.name = name

    @overload
    def __get__(self, obj: None, owner: type) -> "_Attr[T]": ...
    @overload
    def __get__(self, obj: _Group, owner: type) -> T: ...

    def __get__(self, obj: Optional[_Group], owner: type) -> Any:
        if obj is None:
            return self
        channel = obj._channel if self.type.channel else ""
        return self.convert(obj._core.get_attribute(self.attribute, channel, self.type.kind))

    def __set__(self, obj: _Group, value: T) -> None:
        if not self.type.writable:
            raise AttributeError(f"{self.name} is read-only")
        channel = obj._channel if self.type.channel else ""
        obj._core.set_attribute(self.attribute, value, channel, self.type.kind)


def _enum(cls: Type[E]) -> Callable[[Any], Union[E, int]]:
    def convert(value: Any) -> Union[E, int]:
        try:
            return cls(value)
        except ValueError:
            return int(value)  # a value newer than this package: still usable
    return convert


def _real(attribute: Attribute, doc: str) -> _Attr[float]:
    return _Attr(attribute, float, doc)


def _bool(attribute: Attribute, doc: str) -> _Attr[bool]:
    return _Attr(attribute, bool, doc)


def _int(attribute: Attribute, doc: str) -> _Attr[int]:
    return _Attr(attribute, int, doc)


def _str(attribute: Attribute, doc: str) -> _Attr[str]:
    return _Attr(attribute, str, doc)


A = Attribute


# ---- Results -----------------------------------------------------------------------------------


class Measurement(NamedTuple):
    """Current (A) and voltage (V) measured at once."""

    current: float
    voltage: float


class MemorySettings(NamedTuple):
    """The settings a preset memory holds."""

    current: float
    voltage: float
    ocp: float
    ovp: float


class SelfTestResult(NamedTuple):
    """The outcome of the instrument's self test."""

    code: int
    message: str


class Revision(NamedTuple):
    """The driver's and the instrument's revision texts."""

    driver: str
    instrument: str


def _document_fields(cls: Any, *docs: str) -> None:
    # Field documentation in place of "Alias for field number N".
    for field, doc in zip(cls._fields, docs):
        getattr(cls, field).__doc__ = doc


_document_fields(Measurement, "Measured current, amperes", "Measured voltage, volts")
_document_fields(MemorySettings, "Current limit, amperes", "Voltage level, volts",
                 "Over-current protection level, amperes", "Over-voltage protection level, volts")
_document_fields(SelfTestResult, "0 when the self test passed, the instrument's code otherwise",
                 "The instrument's self-test message")
_document_fields(Revision, "The driver's revision", "The instrument's firmware revision")


def _measurement_type(kind: Union[MeasurementType, str, int]) -> int:
    if isinstance(kind, str):
        try:
            return MeasurementType[kind.strip().upper()]
        except KeyError:
            raise ValueError(f"measurement {kind!r} is neither 'voltage' nor 'current'") from None
    return int(kind)


# ---- Outputs -----------------------------------------------------------------------------------


class Register(_Group):
    """One status register (or sub-register): condition, event and enable, as far as it has them."""

    __slots__ = ("_ids",)
    _ids: Dict[str, Optional[Attribute]]

    def __init__(self, core: _Core, channel: str, condition: Optional[Attribute], event: Optional[Attribute],
                 enable: Optional[Attribute]) -> None:
        super().__init__(core, channel)
        self._ids = {"condition": condition, "event": event, "enable": enable}

    def _read(self, part: str) -> int:
        attribute = self._ids[part]
        if attribute is None:
            raise AttributeError(f"this register has no {part} part")
        channel = self._channel if ATTRIBUTE_TYPES[attribute].channel else ""
        return int(self._core.get_attribute(attribute, channel, "int32"))

    @property
    def condition(self) -> int:
        """The condition register (read-only)."""
        return self._read("condition")

    @property
    def event(self) -> int:
        """The event register (read-only; the instrument clears it on reading)."""
        return self._read("event")

    @property
    def enable(self) -> int:
        """The enable mask."""
        return self._read("enable")

    @enable.setter
    def enable(self, value: int) -> None:
        attribute = self._ids["enable"]
        assert attribute is not None
        channel = self._channel if ATTRIBUTE_TYPES[attribute].channel else ""
        self._core.set_attribute(attribute, int(value), channel, "int32")


class OutputStatus(_Group):
    """The status registers of one output."""

    __slots__ = ()

    @property
    def operation(self) -> Register:
        """The output's operation status register (CV, CC, waiting for trigger ...)."""
        return Register(self._core, self._channel, A.HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION,
                        A.HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT, A.HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE)

    @property
    def questionable(self) -> Register:
        """The output's questionable status register (tripped protections ...)."""
        return Register(self._core, self._channel, A.HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION,
                        A.HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT,
                        A.HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE)


class Protection(_Group):
    """Over-voltage and over-current protection of one output."""

    __slots__ = ()

    ovp = _real(A.HALVX_ATTR_OUTPUT_OVP, "Over-voltage protection level, volts")
    ocp = _real(A.HALVX_ATTR_OUTPUT_OCP, "Over-current protection level, amperes")
    ovp_enabled = _bool(A.IVIDCPWR_ATTR_OVP_ENABLED, "Whether over-voltage protection is on")
    ovp_limit = _real(A.IVIDCPWR_ATTR_OVP_LIMIT, "Over-voltage protection limit, volts")

    def configure_ovp(self, enabled: bool, limit: float) -> None:
        """Switches over-voltage protection and sets its limit in one call."""
        self._core.call("ConfigureOVP", _channel_bytes(self._channel), 1 if enabled else 0, float(limit))

    def reset(self) -> None:
        """Clears a tripped over-voltage or over-current protection."""
        self._core.call("ResetOutputProtection2", _channel_bytes(self._channel))


class Output(_Group):
    """One output (a channel name, a list "a,b" or a range for writes; "" is the only output)."""

    __slots__ = ()

    voltage_level = _real(A.HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, "Constant-voltage set point, volts")
    current_limit = _real(A.HALVX_ATTR_OUTPUT_CURRENT_LIMIT, "Constant-current set point, amperes")
    current_limit_behavior = _Attr(A.IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, _enum(CurrentLimitBehavior),
                                   "Regulate or trip at the current limit")
    enabled = _bool(A.HALVX_ATTR_OUTPUT_ENABLED, "Whether the output is on")
    triggered_voltage_level = _real(A.HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL,
                                    "Voltage applied when the trigger executes, volts")
    triggered_current_limit = _real(A.HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT,
                                    "Current limit applied when the trigger executes, amperes")
    trigger_source = _Attr(A.HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, _enum(OutputTriggerSource),
                           "Trigger source of the transient system")
    pon_state = _Attr(A.HALVX_ATTR_OUTPUT_PON_STATE, _enum(PonState), "Output state at power-on")
    watchdog_delay = _real(A.HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY, "Communication watchdog timer, seconds (0: off)")

    @property
    def name(self) -> str:
        """The channel name this object addresses."""
        return self._channel

    @property
    def protection(self) -> Protection:
        """Over-voltage and over-current protection of this output."""
        return Protection(self._core, self._channel)

    @property
    def status(self) -> OutputStatus:
        """The status registers of this output."""
        return OutputStatus(self._core, self._channel)

    def measure(self, kind: Union[MeasurementType, str] = MeasurementType.VOLTAGE) -> float:
        """Measures "voltage" (V) or "current" (A)."""
        value = ctypes.c_double()
        self._core.call("Measure2", _channel_bytes(self._channel), _measurement_type(kind), ctypes.byref(value))
        return value.value

    def measure_all(self) -> Measurement:
        """Measures current and voltage at once."""
        current, voltage = ctypes.c_double(), ctypes.c_double()
        self._core.call("MeasureAll", _channel_bytes(self._channel), ctypes.byref(current), ctypes.byref(voltage))
        return Measurement(current.value, voltage.value)

    def query_current_limit_max(self) -> float:
        """The largest current limit of the model, amperes."""
        return self._query("QueryCurrentLimitMax")

    def query_voltage_level_max(self) -> float:
        """The largest voltage level of the model, volts."""
        return self._query("QueryVoltageLevelMax")

    def _query(self, function: str) -> float:
        value = ctypes.c_double()
        self._core.call(function, _channel_bytes(self._channel), ctypes.byref(value))
        return value.value


class Outputs(_Group):
    """The outputs by name or one-based index; iterating yields every output."""

    __slots__ = ()

    def __len__(self) -> int:
        return int(self._core.get_attribute(A.IVI_ATTR_CHANNEL_COUNT))

    def name(self, index: int) -> str:
        """The name of output index (one-based)."""
        return self._core.call_string("GetChannelName", int(index))

    @property
    def names(self) -> List[str]:
        """Every output's name, in index order."""
        return [self.name(i) for i in range(1, len(self) + 1)]

    def __getitem__(self, key: Union[str, int]) -> Output:
        return Output(self._core, self.name(key) if isinstance(key, int) else key)

    def __iter__(self) -> Iterator[Output]:
        return iter([Output(self._core, name) for name in self.names])


# ---- The class-compliant view --------------------------------------------------------------------


class ClassOutput(_Group):
    """One output through the DC power supply class attributes and functions."""

    __slots__ = ()

    voltage_level = _real(A.IVIDCPWR_ATTR_VOLTAGE_LEVEL, "Voltage level, volts")
    current_limit = _real(A.IVIDCPWR_ATTR_CURRENT_LIMIT, "Current limit, amperes")
    current_limit_behavior = _Attr(A.IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, _enum(CurrentLimitBehavior),
                                   "Regulate or trip at the current limit")
    enabled = _bool(A.IVIDCPWR_ATTR_OUTPUT_ENABLED, "Whether the output is on")
    ovp_enabled = _bool(A.IVIDCPWR_ATTR_OVP_ENABLED, "Whether over-voltage protection is on")
    ovp_limit = _real(A.IVIDCPWR_ATTR_OVP_LIMIT, "Over-voltage protection limit, volts")
    trigger_source = _Attr(A.IVIDCPWR_ATTR_TRIGGER_SOURCE, _enum(TriggerSource), "Trigger source")
    triggered_voltage_level = _real(A.IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, "Triggered voltage level, volts")
    triggered_current_limit = _real(A.IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT, "Triggered current limit, amperes")

    @property
    def name(self) -> str:
        """The channel name this object addresses."""
        return self._channel

    def _ch(self) -> bytes:
        return _channel_bytes(self._channel)

    def configure_current_limit(self, behavior: CurrentLimitBehavior, limit: float) -> None:
        """Sets the current limit and what the output does on reaching it."""
        self._core.call("ConfigureCurrentLimit", self._ch(), int(behavior), float(limit))

    def configure_ovp(self, enabled: bool, limit: float) -> None:
        """Switches over-voltage protection and sets its limit (the instrument lacks the switch:
        FunctionNotSupportedError)."""
        self._core.call("ConfigureOVP", self._ch(), 1 if enabled else 0, float(limit))

    def configure_enabled(self, enabled: bool) -> None:
        """Switches the output on or off."""
        self._core.call("ConfigureOutputEnabled", self._ch(), 1 if enabled else 0)

    def configure_range(self, range_type: RangeType, value: float) -> None:
        """Selects a range for the given quantity (the instrument has one range:
        ValueNotSupportedError)."""
        self._core.call("ConfigureOutputRange", self._ch(), int(range_type), float(value))

    def configure_trigger_source(self, source: TriggerSource) -> None:
        """Selects the trigger source of the triggered levels."""
        self._core.call("ConfigureTriggerSource", self._ch(), int(source))

    def configure_triggered_current_limit(self, limit: float) -> None:
        """The current limit applied when the trigger fires, amperes."""
        self._core.call("ConfigureTriggeredCurrentLimit", self._ch(), float(limit))

    def configure_triggered_voltage_level(self, level: float) -> None:
        """The voltage level applied when the trigger fires, volts."""
        self._core.call("ConfigureTriggeredVoltageLevel", self._ch(), float(level))

    def configure_voltage_level(self, level: float) -> None:
        """Sets the voltage level, volts."""
        self._core.call("ConfigureVoltageLevel", self._ch(), float(level))

    def reset_output_protection(self) -> None:
        """Clears a tripped over-voltage or over-current protection."""
        self._core.call("ResetOutputProtection", self._ch())

    def measure(self, kind: Union[MeasurementType, str] = MeasurementType.VOLTAGE) -> float:
        """Measures "voltage" (V) or "current" (A)."""
        value = ctypes.c_double()
        self._core.call("Measure", self._ch(), _measurement_type(kind), ctypes.byref(value))
        return value.value

    def query_max_current_limit(self, voltage_level: float) -> float:
        """The largest current limit allowed at voltage_level."""
        value = ctypes.c_double()
        self._core.call("QueryMaxCurrentLimit", self._ch(), float(voltage_level), ctypes.byref(value))
        return value.value

    def query_max_voltage_level(self, current_limit: float) -> float:
        """The largest voltage level allowed at current_limit."""
        value = ctypes.c_double()
        self._core.call("QueryMaxVoltageLevel", self._ch(), float(current_limit), ctypes.byref(value))
        return value.value

    def query_state(self, state: OutputState) -> bool:
        """Whether the output is in state (constant voltage, over-current ...)."""
        value = ctypes.c_uint16()
        self._core.call("QueryOutputState", self._ch(), int(state), ctypes.byref(value))
        return bool(value.value)


class ClassTrigger(_Group):
    """The trigger functions of the DC power supply class."""

    __slots__ = ()

    def initiate(self) -> None:
        """Arms the trigger: the triggered levels apply when it fires."""
        self._core.call("Initiate")

    def abort(self) -> None:
        """Disarms the trigger; the triggered levels are not applied."""
        self._core.call("Abort")

    def send_software_trigger(self) -> None:
        """Fires the trigger when its source is software; otherwise TriggerNotSoftwareError."""
        self._core.call("SendSoftwareTrigger")


class DCPwr(_Group):
    """The instrument as a DC power supply of its class (the interchangeable subset)."""

    __slots__ = ()

    @property
    def output(self) -> ClassOutput:
        """The only output ("" selects it)."""
        return ClassOutput(self._core, "")

    def outputs(self, name: Union[str, int]) -> ClassOutput:
        """An output by name or one-based index."""
        return ClassOutput(self._core, Outputs(self._core).name(name) if isinstance(name, int) else name)

    @property
    def trigger(self) -> ClassTrigger:
        """The class trigger functions."""
        return ClassTrigger(self._core)


# ---- System, status, trigger ---------------------------------------------------------------------


class Memory(_Group):
    """The preset memories."""

    __slots__ = ()

    def save(self, number: int) -> None:
        """Saves the present current, voltage, OVP and OCP in memory number."""
        self._core.call("SaveMemory", int(number))

    def recall(self, number: int) -> None:
        """Recalls the settings of memory number."""
        self._core.call("RecallMemory", int(number))

    def preview(self, number: int) -> MemorySettings:
        """The settings memory number holds, without recalling them."""
        values = [ctypes.c_double() for _ in range(4)]
        self._core.call("PreviewMemory", int(number), *(ctypes.byref(v) for v in values))
        return MemorySettings(*(v.value for v in values))


class ExternalControl(_Group):
    """The external analog control and status signals."""

    __slots__ = ()

    cc_status_polarity = _Attr(A.HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY, _enum(StatusPolarity),
                               "Polarity of the constant-current status signal")
    cv_status_polarity = _Attr(A.HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY, _enum(StatusPolarity),
                               "Polarity of the constant-voltage status signal")
    output_status_polarity = _Attr(A.HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY, _enum(StatusPolarity),
                                   "Polarity of the output status signal")
    protection_status_polarity = _Attr(A.HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY, _enum(StatusPolarity),
                                       "Polarity of the protection status signal")
    output_control_enabled = _bool(A.HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED,
                                   "Whether an external contact switches the output")
    output_control_logic = _Attr(A.HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC, _enum(ExternalLogic),
                                 "Signal logic of the external output control")
    cc_control = _Attr(A.HALVX_ATTR_EXTERNAL_CC_CONTROL, _enum(ExternalSource), "External constant-current control")
    cv_control = _Attr(A.HALVX_ATTR_EXTERNAL_CV_CONTROL, _enum(ExternalSource), "External constant-voltage control")


class Configure(_Group):
    """Start-up, sensing and multi-unit configuration."""

    __slots__ = ()

    startup_priority = _Attr(A.HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, _enum(StartupPriority),
                             "Whether the output starts in CV or CC")
    remote_sensing = _bool(A.HALVX_ATTR_CONFIGURE_REMOTE_SENSING, "Whether remote sensing is on")
    one_control = _Attr(A.HALVX_ATTR_CONFIGURE_ONE_CONTROL, _enum(OneControl), "Single, parallel or series operation")


class DirectIO(_Group):
    """Raw messages to and from the instrument."""

    __slots__ = ()

    def write(self, data: Union[bytes, bytearray, str]) -> int:
        """Writes data as it is (no terminator is added); returns the number of bytes written."""
        raw = data.encode("utf-8") if isinstance(data, str) else bytes(data)
        count = ctypes.c_int64()
        self._core.call("viWrite", len(raw), raw, ctypes.byref(count))
        return count.value

    def read(self, max_bytes: int = _DEFAULT_READ_SIZE) -> bytes:
        """Reads one complete response; bytes beyond max_bytes are discarded."""
        buffer = ctypes.create_string_buffer(max(int(max_bytes), 1))
        count = ctypes.c_int64()
        self._core.call("viRead", int(max_bytes), buffer, ctypes.byref(count))
        return buffer.raw[:count.value]

    def write_string(self, text: str) -> None:
        """Writes one message, adding the newline terminator when it lacks one."""
        self.write(text if text.endswith("\n") else text + "\n")

    def read_string(self) -> str:
        """Reads one response as text without its terminator."""
        return self.read().decode("utf-8", "replace").rstrip("\r\n")

    def query(self, text: str) -> str:
        """Writes a message and reads its response, with no other thread's call in between."""
        with self._core.locked():
            self.write_string(text)
            return self.read_string()


class System(_Group):
    """Memories, external control, configuration, direct I/O and the I/O time-out."""

    __slots__ = ()

    io_timeout = _int(A.HALVX_ATTR_SYSTEM_IO_TIMEOUT, "I/O timeout, milliseconds")
    recall_confirmation = _bool(A.HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION,
                                "Whether the instrument asks before recalling a memory")

    @property
    def memory(self) -> Memory:
        """The preset memories."""
        return Memory(self._core)

    @property
    def external_control(self) -> ExternalControl:
        """The external analog control and status signals."""
        return ExternalControl(self._core)

    @property
    def configure(self) -> Configure:
        """Start-up, sensing and multi-unit configuration."""
        return Configure(self._core)

    @property
    def direct_io(self) -> DirectIO:
        """Raw messages to and from the instrument."""
        return DirectIO(self._core)


class StatusSystem(_Group):
    """The instrument's status registers."""

    __slots__ = ()

    def clear(self) -> None:
        """Clears every event register and the error queue."""
        self._core.call("Clear")

    def preset(self) -> None:
        """Presets the enable registers."""
        self._core.call("Preset")

    @property
    def operation(self) -> Register:
        """The operation status register."""
        return Register(self._core, "", A.HALVX_ATTR_STATUS_OPERATION_CONDITION, A.HALVX_ATTR_STATUS_OPERATION_EVENT,
                        A.HALVX_ATTR_STATUS_OPERATION_ENABLE)

    @property
    def questionable(self) -> Register:
        """The questionable status register."""
        return Register(self._core, "", A.HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION,
                        A.HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, A.HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE)

    @property
    def standard_event(self) -> Register:
        """*ESR (event) and *ESE (enable)."""
        return Register(self._core, "", None, A.HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT,
                        A.HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE)

    @property
    def status_byte(self) -> Register:
        """*STB (condition) and *SRE (enable)."""
        return Register(self._core, "", A.HALVX_ATTR_STATUS_BYTE_CONDITION, None, A.HALVX_ATTR_STATUS_BYTE_ENABLE)


class Trigger(_Group):
    """The transient trigger system."""

    __slots__ = ()

    def initiate(self) -> None:
        """Arms the trigger: the triggered levels apply when it fires."""
        self._core.call("Initiate2")

    def abort(self) -> None:
        """Disarms the trigger; the triggered levels are not applied."""
        self._core.call("Abort2")

    def send_software_trigger(self) -> None:
        """Fires the trigger when its source is software; otherwise TriggerNotSoftwareError."""
        self._core.call("SendSoftwareTrigger2")


# ---- Identity, operation, utility --------------------------------------------------------------


class Identity(_Group):
    """The driver's and the instrument's identity."""

    __slots__ = ()

    prefix = _str(A.IVI_ATTR_SPECIFIC_DRIVER_PREFIX, "Driver prefix")
    vendor = _str(A.IVI_ATTR_SPECIFIC_DRIVER_VENDOR, "Driver vendor")
    description = _str(A.IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, "Driver description")
    revision = _str(A.IVI_ATTR_SPECIFIC_DRIVER_REVISION, "Driver revision")
    class_spec_major_version = _int(A.IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, "Class major version")
    class_spec_minor_version = _int(A.IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, "Class minor version")
    supported_instrument_models = _str(A.IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, "Supported models, comma-separated")
    group_capabilities = _str(A.IVI_ATTR_GROUP_CAPABILITIES, "Class capability groups, comma-separated")
    instrument_manufacturer = _str(A.IVI_ATTR_INSTRUMENT_MANUFACTURER, "Instrument manufacturer")
    instrument_model = _str(A.IVI_ATTR_INSTRUMENT_MODEL, "Instrument model")
    instrument_firmware_revision = _str(A.IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, "Instrument firmware revision")


class Operation(_Group):
    """The session options and the driver's bookkeeping of coercions and interchangeability."""

    __slots__ = ()

    cache = _bool(A.IVI_ATTR_CACHE, "Whether attribute values are cached")
    range_check = _bool(A.IVI_ATTR_RANGE_CHECK, "Whether values are range-checked")
    query_instrument_status = _bool(A.IVI_ATTR_QUERY_INSTRUMENT_STATUS,
                                    "Whether the instrument's status is checked after each operation")
    simulate = _bool(A.IVI_ATTR_SIMULATE, "Whether the session is simulated")
    record_coercions = _bool(A.IVI_ATTR_RECORD_COERCIONS, "Whether coercions are recorded")
    interchange_check = _bool(A.IVI_ATTR_INTERCHANGE_CHECK, "Whether interchangeability is checked")
    driver_setup = _str(A.IVI_ATTR_DRIVER_SETUP, "The DriverSetup text of the option string")
    logical_name = _str(A.IVI_ATTR_LOGICAL_NAME, "The logical name the session was opened with")
    io_resource_descriptor = _str(A.IVI_ATTR_IO_RESOURCE_DESCRIPTOR, "The resource the session talks to")
    channel_count = _int(A.IVI_ATTR_CHANNEL_COUNT, "Number of outputs")

    def invalidate_all_attributes(self) -> None:
        """Marks every cached value unknown, so that the next read asks the instrument."""
        self._core.call("InvalidateAllAttributes")

    def next_coercion_record(self) -> str:
        """Takes the oldest coercion record ("" when there is none)."""
        return self._core.call_string("GetNextCoercionRecord", size=_QUEUE_TEXT_SIZE, retry=False)

    def next_interchange_warning(self) -> str:
        """Takes the oldest interchange warning ("" when there is none)."""
        return self._core.call_string("GetNextInterchangeWarning", size=_QUEUE_TEXT_SIZE, retry=False)

    def clear_interchange_warnings(self) -> None:
        """Discards the interchange warnings (not supported: FunctionNotSupportedError)."""
        self._core.call("ClearInterchangeWarnings")

    def reset_interchange_check(self) -> None:
        """Restarts interchangeability checking (not supported: FunctionNotSupportedError)."""
        self._core.call("ResetInterchangeCheck")


class Utility(_Group):
    """Reset, self test, error queue and revisions."""

    __slots__ = ()

    def reset(self) -> None:
        """Resets the instrument to its known state."""
        self._core.call("reset")

    def reset_with_defaults(self) -> None:
        """Resets the instrument and applies the driver's default setup."""
        self._core.call("ResetWithDefaults")

    def disable(self) -> None:
        """Puts the instrument into a state that does not affect the device under test."""
        self._core.call("Disable")

    def self_test(self) -> SelfTestResult:
        """Runs the instrument's self test."""
        result = ctypes.c_int16()
        message = ctypes.create_string_buffer(_FIXED_TEXT_SIZE * 2)
        self._core.call("self_test", ctypes.byref(result), message)
        return SelfTestResult(result.value, message.value.decode("utf-8", "replace"))

    def error_query(self) -> InstrumentError:
        """Reads one entry of the instrument's error queue."""
        code = ctypes.c_int32()
        message = ctypes.create_string_buffer(_FIXED_TEXT_SIZE * 2)
        self._core.call("error_query", ctypes.byref(code), message)
        return InstrumentError(code.value, message.value.decode("utf-8", "replace"))

    def error_message(self, status: int) -> str:
        """The fixed text of a status code."""
        return error_message(status, self._core.library)

    def revision_query(self) -> Revision:
        """The driver's and the instrument's revisions."""
        driver = ctypes.create_string_buffer(_FIXED_TEXT_SIZE * 2)
        instrument = ctypes.create_string_buffer(_FIXED_TEXT_SIZE * 2)
        self._core.call("revision_query", driver, instrument)
        return Revision(driver.value.decode("utf-8", "replace"), instrument.value.decode("utf-8", "replace"))


# ---- The driver --------------------------------------------------------------------------------


def _close_handle(library: Library, handle: int) -> None:
    # Runs when a Driver is collected or the interpreter exits without close().
    library.close(handle)


class Driver(Strict):
    """One session with a Halvex HLX supply.

    `resource` is a VISA resource ("TCPIP0::host::5025::SOCKET", "ASRL/dev/ttyUSB0::INSTR") or a
    logical name of the configuration store.

    A setting the instrument rejects raises InstrumentStatusError, with the instrument's error code
    and text in its instrument_errors: query_instrument_status is on unless you pass False. It
    costs one "*ESR?" query after each call that talks to the instrument; pass
    query_instrument_status=False to save it (the rejection then goes unnoticed until you read the
    error queue), or None to leave the choice to the configuration store and the driver (off).

    `timeout` is the I/O time-out in milliseconds, as PyVISA's: it bounds the open (name look-up
    and connect) and every read and write after it; None keeps the library's 2000 ms. The
    `timeout` property changes it while the session is open.

    The other named session options are left to the driver (and the store) when None. `options`
    passes further option-string pairs through, as a mapping or a ready string (a session option
    named there wins over the keyword); `driver_setup` gives the DriverSetup pairs
    ("Model=HLX-150" or {"Model": "HLX-150"}).

    When the logger "halvx.io" is enabled for DEBUG at the open, every line of the library's I/O
    log goes to it (see enable_io_logging). Use the Driver as a context manager: the session closes
    on leaving the block, exceptions included. Several threads may share one Driver; each call
    holds the session's lock for its duration.
    """

    __slots__ = ("_core", "_finalizer", "_resource", "_option_string", "_srq", "_srq_depth", "__weakref__")

    def __init__(self, resource: str, *, id_query: bool = False, reset: bool = False,
                 timeout: Optional[float] = None, query_instrument_status: Optional[bool] = True,
                 simulate: Optional[bool] = None, cache: Optional[bool] = None,
                 range_check: Optional[bool] = None, record_coercions: Optional[bool] = None,
                 interchange_check: Optional[bool] = None, driver_setup: OptionsArg = None,
                 options: OptionsArg = None, library: Optional[Library] = None) -> None:
        lib = library or load_library()
        self._option_string = build_option_string(
            options, driver_setup, timeout=timeout, simulate=simulate, cache=cache, range_check=range_check,
            query_instrument_status=query_instrument_status, record_coercions=record_coercions,
            interchange_check=interchange_check)
        self._resource = resource
        _iolog.follow_logger(lib)  # before the open, so that its own I/O is logged too
        handle = ctypes.c_uint32(0)
        status = lib.InitWithOptions(resource.encode("utf-8"), 1 if id_query else 0, 1 if reset else 0,
                                     self._option_string.encode("utf-8"), ctypes.byref(handle))
        # A failed open leaves its description as this thread's error (session 0).
        _Core(lib, 0).raise_for(status, "halvx_InitWithOptions")
        self._core = _Core(lib, handle.value)
        self._finalizer = weakref.finalize(self, _close_handle, lib, handle.value)
        self._srq: Optional[_srq.Functions] = None
        self._srq_depth = 0
        _safety.track(self)

    @property
    def resource(self) -> str:
        """The resource or logical name the session was opened with."""
        return self._resource

    @property
    def option_string(self) -> str:
        """The option string the session was opened with."""
        return self._option_string

    @property
    def timeout(self) -> float:
        """The I/O time-out in milliseconds (PyVISA's unit): how long a read or write may take.
        Setting it rounds a fraction up to the next whole millisecond and accepts 1 to 2147483647;
        it lasts until the session closes. A simulated session has no I/O session: reading or
        setting it raises IoGeneralError there."""
        return int(self._core.get_attribute(Attribute.HALVX_ATTR_SYSTEM_IO_TIMEOUT, "", "int32"))

    @timeout.setter
    def timeout(self, value: float) -> None:
        self._core.set_attribute(Attribute.HALVX_ATTR_SYSTEM_IO_TIMEOUT, _timeout_ms(value), "", "int32")

    # ---- Session

    @property
    def handle(self) -> int:
        """The IVI-C session handle (0 once closed)."""
        return self._core.handle

    @property
    def library(self) -> Library:
        """The loaded library this session calls."""
        return self._core.library

    @property
    def safety(self) -> _safety.Safety:
        """The session's safety envelope and safe state (see halvx.safety)."""
        return _safety.Safety(self)

    @property
    def closed(self) -> bool:
        """Whether close() has run."""
        return self._core.handle == 0

    def close(self) -> None:
        """Closes the session; closing again does nothing."""
        handle = self._core.handle
        if not handle:
            return
        self._finalizer.detach()
        self._core.handle = 0  # a closed handle may be reused by the next session: never call it again
        _Core(self._core.library, handle).raise_for(self._core.library.close(handle), "halvx_close")

    def __enter__(self) -> "Driver":
        return self

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        if exc_type is None:
            self.close()
            return
        try:
            self.close()
        except HalvexError:
            pass  # the exception that left the block is the one that matters

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"session {self.handle}"
        return f"Driver({self.resource!r}, {state})"

    @contextlib.contextmanager
    def lock(self) -> Iterator["Driver"]:
        """Holds the session for a sequence of calls against other threads."""
        with self._core.locked():
            yield self

    def call(self, function: str, *args: Any) -> int:
        """Calls any halvx_ function with this session as its first argument, raising on failure:
        drv.call("halvx_Abort"). Arguments are ctypes values as the prototype takes them."""
        name = function[len("halvx_"):] if function.startswith("halvx_") else function
        return self._core.call(name, *args)

    def last_error(self) -> Tuple[int, str]:
        """The session's last error (status, description); (0, "") when there is none."""
        return self._core.last_error()

    def clear_error(self) -> None:
        """Forgets the session's last error."""
        self._core.call("ClearError")

    def get_attribute(self, attribute: int, channel: str = "", kind: Optional[str] = None) -> Any:
        """Any attribute by ID; kind ("bool", "int32", "real64", "string", "session") defaults to its own."""
        return self._core.get_attribute(attribute, channel, kind)

    def set_attribute(self, attribute: int, value: Any, channel: str = "", kind: Optional[str] = None) -> None:
        """Sets any attribute by ID; kind ("bool", "int32", "real64", "string", "session") defaults to
        its own."""
        self._core.set_attribute(attribute, value, channel, kind)

    # ---- Service requests

    def _srq_functions(self) -> _srq.Functions:
        if self._srq is None:
            self._srq = _srq.Functions(self._core.library)
        return self._srq

    def _srq_call(self, function: Callable[..., int], name: str, *args: Any) -> int:
        # Without the session lock: a wait must leave the session to other threads, and its close
        # or a disable must be able to end it. The error text may then be another thread's:
        # raise_for falls back to the status's own text when the stored status differs.
        handle = self._core.handle
        if not handle:
            raise error_for(Status.ERROR_INVALID_SESSION_HANDLE, "the session is closed", name)
        return self._core.raise_for(function(handle, *args), name)

    @contextlib.contextmanager
    def service_requests(self, poll_interval: Optional[float] = None) -> Iterator["Driver"]:
        """Delivers the instrument's service requests to wait_for_service_request inside the block:

            drv.system.direct_io.write_string("*CLS;:STAT:QUES:ENAB 1;*SRE 8")  # report a trip
            with drv.service_requests():
                stb = drv.wait_for_service_request(timeout=10000)

        Over VXI-11 the instrument calls the session back; over a raw socket or a serial line the
        library asks "*STB?" every `poll_interval` ms (1 to 3600000; None keeps the session's,
        100 ms by default; a value given stays for the session) while the session is idle. What
        raises a request is the instrument's *SRE mask: this only listens. A request already
        pending at the start raises nothing; requests that came before are not kept. Blocks may
        nest: the outermost one stops the requests on leaving. Raises FunctionNotSupportedError
        for a simulated session, NotImplementedError when the library predates service requests,
        and the transport's error when the instrument cannot be armed."""
        functions = self._srq_functions()
        if poll_interval is not None:
            self._srq_call(functions.poll_interval, "hvx_set_service_request_poll_interval",
                           _timeout_ms(poll_interval))
        if self._srq_depth == 0:
            self._srq_call(functions.enable, "hvx_enable_service_request")
        self._srq_depth += 1
        try:
            yield self
        finally:
            self._srq_depth -= 1
            if self._srq_depth == 0 and self._core.handle:
                # Its only failures are a session closed meanwhile (which stopped the requests)
                # and simulation (refused at the start): nothing to report over the block's own.
                functions.disable(self._core.handle)

    def wait_for_service_request(self, timeout: Optional[float]) -> Optional[StatusByte]:
        """Waits up to `timeout` ms (0 only looks, None waits without limit) for the oldest service
        request inside a service_requests() block and returns its status byte, or None when the
        request came but its status byte could not be read. Raises VisaTimeoutError (a
        HalvexTimeoutError and TimeoutError) when none came in time, VisaError with
        VI_ERROR_NENABLED outside a block (or when another thread left it), VI_ERROR_INV_OBJECT
        when the session is closed meanwhile, VI_ERROR_QUEUE_OVERFLOW once after requests were
        dropped. The wait holds no lock: other threads keep using the Driver."""
        ms = _srq.wait_ms(timeout)
        functions = self._srq_functions()
        status_byte = ctypes.c_int16(-1)
        self._srq_call(functions.wait, "hvx_wait_service_request", ms, ctypes.byref(status_byte))
        return None if status_byte.value < 0 else StatusByte(status_byte.value & 0xFF)

    def wait_for_operation_complete(self, timeout: float) -> None:
        """Waits up to `timeout` ms until the instrument has finished every operation sent before
        (a triggered step it waits for, ...): sends "*OPC" with "*ESE 1;*SRE 32" so that its
        completion raises a service request, and waits for that request where the session delivers
        them; elsewhere it asks "*ESR?" every 20 ms. Afterwards *ESE and *SRE are as they were.
        The standard event status register is read, and so cleared, at the start: an earlier
        operation complete must not count. Raises VisaTimeoutError (a TimeoutError) when the
        operations did not complete in time. A simulated session has nothing pending: it returns
        at once."""
        ms = _timeout_ms(timeout)
        deadline = time.monotonic() + ms / 1000
        if self.operation.simulate:
            return
        io = self.system.direct_io
        ese, sre = int(io.query("*ESE?")), int(io.query("*SRE?"))
        io.query("*ESR?")
        try:
            with contextlib.ExitStack() as stack:
                try:
                    stack.enter_context(self.service_requests())
                    delivered = True
                except HalvexError as error:
                    if not _srq.not_delivered(error):
                        raise
                    delivered = False
                io.write_string("*ESE 1;*SRE 32;*OPC")
                if delivered:
                    self._await_operation_complete(deadline, ms)
                else:
                    self._poll_operation_complete(deadline, ms)
        finally:
            io.write_string(f"*ESE {ese};*SRE {sre}")

    def _await_operation_complete(self, deadline: float, timeout_ms: int) -> None:
        io = self.system.direct_io
        while True:
            try:
                stb = self.wait_for_service_request(_srq.remaining_ms(deadline))
            except HalvexError as error:
                if error.status == VisaStatus.VI_ERROR_TMO:
                    raise _srq.timeout_error("wait_for_operation_complete", timeout_ms) from None
                if error.status != VisaStatus.VI_ERROR_QUEUE_OVERFLOW:
                    raise
                continue  # requests were lost: the register below still tells
            # A request of another cause (or an unreadable status byte): the register decides.
            if (stb is None or stb & StatusByte.ESB) and int(io.query("*ESR?")) & _srq._ESR_OPC:
                return

    def _poll_operation_complete(self, deadline: float, timeout_ms: int) -> None:
        io = self.system.direct_io
        while not int(io.query("*ESR?")) & _srq._ESR_OPC:
            left = deadline - time.monotonic()
            if left <= 0:
                raise _srq.timeout_error("wait_for_operation_complete", timeout_ms)
            time.sleep(min(_srq._ESR_POLL_S, left))

    # ---- The instrument

    @property
    def output(self) -> Output:
        """The output ("" selects the only one)."""
        return Output(self._core, "")

    @property
    def outputs(self) -> Outputs:
        """The outputs by name or one-based index."""
        return Outputs(self._core)

    @property
    def system(self) -> System:
        """Memories, external control, configuration, direct I/O and the I/O time-out."""
        return System(self._core)

    @property
    def status(self) -> StatusSystem:
        """The instrument's status registers."""
        return StatusSystem(self._core)

    @property
    def trigger(self) -> Trigger:
        """The transient trigger system."""
        return Trigger(self._core)

    @property
    def dcpwr(self) -> DCPwr:
        """The DC power supply class view of the same instrument."""
        return DCPwr(self._core)

    @property
    def identity(self) -> Identity:
        """The driver's and the instrument's identity."""
        return Identity(self._core)

    @property
    def operation(self) -> Operation:
        """The session options and the driver's bookkeeping."""
        return Operation(self._core)

    @property
    def utility(self) -> Utility:
        """Reset, self test, error queue and revisions."""
        return Utility(self._core)

    # ---- Ramps and sequences (see halvx.workbench)

    def _run_session(self) -> "_workbench._Session":
        return _workbench._Session(self._core.library, self._core.handle, self._core.raise_for)

    def ramp_voltage(self, target: float, rate: float, *, channel: str = "", period: Optional[float] = None,
                     safe_rate: Optional[float] = None,
                     progress: Optional[ProgressCallback] = None) -> RampReport:
        """Ramps the voltage set point from where it is to target (volts) at rate (volts per
        second), one step every period (seconds, default 0.02), the last exactly on target, and
        returns the report (steps, planned and actual time, end_drift, max_lateness). progress
        gets a Progress at every step; returning False aborts. Ctrl-C aborts too: the voltage
        then ramps to 0 V at safe_rate (V/s, default 10), the output goes off, and
        KeyboardInterrupt is raised. Raises InvalidValueError before anything is sent for a
        target, rate or option the run cannot take (also above the instrument's maximum)."""
        return _workbench.ramp(self._run_session(), False, target, rate, channel, period, safe_rate, progress)

    def ramp_current_limit(self, target: float, rate: float, *, channel: str = "", period: Optional[float] = None,
                           safe_rate: Optional[float] = None,
                           progress: Optional[ProgressCallback] = None) -> RampReport:
        """ramp_voltage for the current limit: target in amperes, rate in amperes per second."""
        return _workbench.ramp(self._run_session(), True, target, rate, channel, period, safe_rate, progress)

    def run_sequence(self, steps_or_csv_path: Union[str, "os.PathLike[str]", Iterable[StepLike]], repeat: int = 1, *,
                     progress: Optional[ProgressCallback] = None, channel: str = "", period: Optional[float] = None,
                     safe_rate: Optional[float] = None) -> SequenceReport:
        """Runs steps (Step or (voltage, current, dwell[, ramp]) tuples) or the steps of a CSV file
        (header voltage,current,dwell[,ramp]) repeat times (0: until aborted) and returns the
        report. Each step sets the current limit, then the voltage (ramped when it has a rate),
        then holds; an output that is off is put at 0 V and switched on first. progress is called
        at each step's start, every ramp step and once a period in a dwell; returning False (or
        abort_run() from another thread) aborts with RunAborted, Ctrl-C with KeyboardInterrupt,
        both after the safe state (0 V at safe_rate, output off)."""
        return _workbench.run_sequence(self._run_session(), steps_or_csv_path, repeat, channel, period, safe_rate,
                                       progress)

    def abort_run(self) -> None:
        """Asks the ramp or sequence running in this session (on another thread) to abort into the
        safe state; does nothing when none runs."""
        _workbench.abort(self._run_session())


__all__ = [
    "Driver", "Output", "Outputs", "Protection", "OutputStatus", "Register", "ClassOutput", "ClassTrigger", "DCPwr",
    "Memory", "ExternalControl", "Configure", "DirectIO", "System", "StatusSystem", "Trigger", "Identity",
    "Operation", "Utility", "Measurement", "MemorySettings", "SelfTestResult", "Revision",
    "build_option_string", "error_message", "get_driver_attribute", "SESSION_OPTIONS",
]

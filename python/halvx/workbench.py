"""Ramps and sequences: a set point taken to a target at a rate limit, and (voltage, current,
dwell[, ramp]) steps run once, N times or until aborted, through the library's hvx_ functions.

    with halvx.Driver("TCPIP0::192.0.2.5::5025::SOCKET") as drv:
        drv.ramp_voltage(12.0, rate=2.0)                    # 6 s, in 20 ms steps
        report = drv.run_sequence("burn-in.csv", repeat=3, progress=print)
        print(report.end_drift, report.max_lateness)

Ctrl-C during a run (in the main thread) aborts it into the safe state (0 V at safe_rate, then
the output off) and then raises KeyboardInterrupt; so does a progress callback that raises (its
exception comes through) or returns False (RunAborted then). abort_run() from another thread does
the same. A failure once something was sent also ends in the safe state; the exception raised
carries the run's report as its `report` attribute.
"""
from __future__ import annotations

import contextlib
import ctypes
import os
import signal
import threading
import weakref
from typing import Any, Callable, Dict, Iterable, Iterator, List, NamedTuple, Optional, Tuple, Union

from ._library import Library, load_library
from .constants import Status
from .errors import AbortedError, HalvexError, error_for

# The library's status for an aborted run (include/halvx/extensions.h).
ERROR_ABORTED = int(Status.ERROR_ABORTED)

_PHASES = {0: "ramp", 1: "dwell", 2: "safe state"}


class Step(NamedTuple):
    """One step of a sequence: the current limit and the voltage are set (the voltage ramped at
    `ramp` volts per second when above 0), then held for `dwell` seconds."""

    voltage: float
    current: float
    dwell: float
    ramp: float = 0.0


class Progress(NamedTuple):
    """Where a run is: at every ramp step, each sequence step's start, and once a period in a dwell."""

    phase: str  # "ramp", "dwell" or "safe state"
    step_started: bool
    step: int
    steps: int
    pass_: int
    passes: int
    voltage: float
    current: float
    target: float
    dwell: float
    elapsed: float
    lateness: float
    max_lateness: float


class RampReport(NamedTuple):
    """How a ramp went (times in seconds)."""

    start: float
    target: float
    reached: float
    steps_planned: int
    steps_sent: int
    planned: float
    actual: float
    end_drift: float
    max_lateness: float
    aborted: bool
    safe_state: bool


class SequenceReport(NamedTuple):
    """How a sequence went (times in seconds; end_drift means something for a completed run)."""

    steps_per_pass: int
    steps_done: int
    passes_done: int
    step: int
    pass_: int
    planned: float
    actual: float
    end_drift: float
    max_lateness: float
    aborted: bool
    safe_state: bool


class RunAborted(AbortedError):
    """The run was aborted (abort_run(), or a progress callback that returned False); `report`
    says whether the output reached the safe state."""

    report: Union[RampReport, SequenceReport, None] = None


def _document(cls: Any, **docs: str) -> None:
    for name, doc in docs.items():
        getattr(cls, name).__doc__ = doc


_document(Step, voltage="Volts, 0 or more", current="The current limit in amperes, 0 or more",
          dwell="Seconds the levels are held", ramp="Volts per second the voltage is ramped at; 0: set at once")
_document(Progress, phase='"ramp", "dwell" or "safe state"', step_started="True for the first report of a step",
          step="Sequence: 1 to steps; a ramp: its step", steps="Sequence: steps per pass; a ramp: its planned steps",
          pass_="Sequence: the pass, from 1; a ramp: 0", passes="The passes asked for; 0: until aborted",
          voltage="The voltage set point last sent", current="The current limit last sent",
          target="Where the level goes", dwell="The step's dwell, seconds", elapsed="Seconds since the run started",
          lateness="Seconds the last setting went out after its plan", max_lateness="The largest lateness so far")
_document(RampReport, start="The level the ramp started from", target="Its target",
          reached="The level last set (the target when it completed)", steps_planned="Steps the plan has",
          steps_sent="Settings sent: fewer when a slow run skipped steps", planned="|target - start| / rate",
          actual="Seconds until the last setting returned", end_drift="actual - planned",
          max_lateness="The latest a step went out after its planned instant", aborted="The ramp was aborted",
          safe_state="The safe state (0 V, output off) was reached after an abort or failure")
_document(SequenceReport, steps_per_pass="Steps in one pass", steps_done="Steps whose dwell ended, all passes",
          passes_done="Whole passes", step="Where the run was at its end (from 1)", pass_="The pass it was in",
          planned="The planned length of the steps done", actual="Seconds the run took (without the safe state)",
          end_drift="actual - planned: meaningful for a completed run",
          max_lateness="The latest a step or ramp step started after its plan", aborted="The run was aborted",
          safe_state="The safe state (0 V, output off) was reached after an abort or failure")

ProgressCallback = Callable[[Progress], Optional[bool]]
StepLike = Union[Step, Tuple[float, float, float], Tuple[float, float, float, float]]

# ---- The C side -------------------------------------------------------------------------------


class _CStep(ctypes.Structure):
    _fields_ = [("voltage", ctypes.c_double), ("current", ctypes.c_double), ("dwell", ctypes.c_double),
                ("ramp", ctypes.c_double)]


class _CProgress(ctypes.Structure):
    _fields_ = [("phase", ctypes.c_int32), ("step_started", ctypes.c_uint16), ("step", ctypes.c_int64),
                ("steps", ctypes.c_int64), ("pass_", ctypes.c_int64), ("passes", ctypes.c_int64),
                ("voltage", ctypes.c_double), ("current", ctypes.c_double), ("target", ctypes.c_double),
                ("dwell", ctypes.c_double), ("elapsed", ctypes.c_double), ("lateness", ctypes.c_double),
                ("max_lateness", ctypes.c_double)]


_CCallback = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(_CProgress))


class _COptions(ctypes.Structure):
    _fields_ = [("period", ctypes.c_double), ("safe_rate", ctypes.c_double), ("progress", _CCallback),
                ("user", ctypes.c_void_p)]


class _CRampReport(ctypes.Structure):
    _fields_ = [("start", ctypes.c_double), ("target", ctypes.c_double), ("reached", ctypes.c_double),
                ("steps_planned", ctypes.c_int64), ("steps_sent", ctypes.c_int64), ("planned", ctypes.c_double),
                ("actual", ctypes.c_double), ("end_drift", ctypes.c_double), ("max_lateness", ctypes.c_double),
                ("aborted", ctypes.c_uint16), ("safe_state", ctypes.c_uint16)]


class _CSequenceReport(ctypes.Structure):
    _fields_ = [("steps_per_pass", ctypes.c_int64), ("steps_done", ctypes.c_int64),
                ("passes_done", ctypes.c_int64), ("step", ctypes.c_int64), ("pass_", ctypes.c_int64),
                ("planned", ctypes.c_double), ("actual", ctypes.c_double), ("end_drift", ctypes.c_double),
                ("max_lateness", ctypes.c_double), ("aborted", ctypes.c_uint16), ("safe_state", ctypes.c_uint16)]


_PROTOTYPES: Dict[str, List[Any]] = {
    "hvx_ramp_voltage": [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_double, ctypes.c_double,
                         ctypes.POINTER(_COptions), ctypes.POINTER(_CRampReport)],
    "hvx_ramp_current_limit": [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_double, ctypes.c_double,
                               ctypes.POINTER(_COptions), ctypes.POINTER(_CRampReport)],
    "hvx_sequence_run": [ctypes.c_uint32, ctypes.c_char_p, ctypes.POINTER(_CStep), ctypes.c_int32, ctypes.c_int32,
                         ctypes.POINTER(_COptions), ctypes.POINTER(_CSequenceReport)],
    "hvx_sequence_run_csv": [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32,
                             ctypes.POINTER(_COptions), ctypes.POINTER(_CSequenceReport)],
    "hvx_sequence_read_csv": [ctypes.c_char_p, ctypes.POINTER(_CStep), ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)],
    "hvx_sequence_abort": [ctypes.c_uint32],
}

_bound: "weakref.WeakKeyDictionary[Library, Dict[str, Callable[..., int]]]" = weakref.WeakKeyDictionary()
_bound_lock = threading.Lock()


def _function(library: Library, name: str) -> Callable[..., int]:
    """An hvx_ function of the library, typed once per library."""
    with _bound_lock:
        table = _bound.setdefault(library, {})
        if name not in table:
            function = library.optional_function(name)
            if function is None:
                raise NotImplementedError(f"{library.path} has no {name}: this libhalvx is older than ramps and "
                                          "sequences")
            function.argtypes = _PROTOTYPES[name]  # type: ignore[attr-defined]
            function.restype = ctypes.c_int32  # type: ignore[attr-defined]
            table[name] = function
        return table[name]


class _Session:
    """What a run needs of a Driver's session: its library, its handle, its error reporting."""

    def __init__(self, library: Library, handle: int, raise_for: Callable[[int, str], int]) -> None:
        self.library = library
        self.handle = handle
        self.raise_for = raise_for


class _Run:
    """One run's progress hook: the caller's callback, and how the run came to be aborted."""

    def __init__(self, progress: Optional[ProgressCallback]) -> None:
        self.progress = progress
        self.error: Optional[BaseException] = None
        self.interrupted = False
        self.previous_handler: Any = signal.default_int_handler
        # Kept here for as long as the run: the library calls it until the run returns.
        self.c_callback = _CCallback(self._on_progress)

    def _on_progress(self, user: Optional[int], c_progress: Any) -> int:
        if self.interrupted or self.error is not None:
            return 1
        if self.progress is None:
            return 0
        try:
            p = c_progress.contents
            go_on = self.progress(Progress(
                _PHASES.get(p.phase, "ramp"), bool(p.step_started), p.step, p.steps, p.pass_, p.passes, p.voltage,
                p.current, p.target, p.dwell, p.elapsed, p.lateness, p.max_lateness))
        except BaseException as error:  # the caller's, raised again once the output is safe
            self.error = error
            return 1
        return 1 if go_on is False else 0

    def options(self, period: Optional[float], safe_rate: Optional[float]) -> _COptions:
        return _COptions(_number(period, "period") if period is not None else 0.0,
                         _number(safe_rate, "safe_rate") if safe_rate is not None else 0.0, self.c_callback, None)


def _number(value: Any, name: str) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} is a number, not {value!r}")
    return float(value)


@contextlib.contextmanager
def _ctrl_c_aborts(session: _Session, run: _Run) -> Iterator[None]:
    """While the run goes on in the main thread, SIGINT asks it to abort instead of raising at
    once; the library calls back at least once a period, which is when Python runs the handler.
    Afterwards _finish delivers the interrupt as the previous handler would have it."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = signal.getsignal(signal.SIGINT)
    if previous is signal.SIG_IGN or previous is None:
        yield
        return
    abort = _function(session.library, "hvx_sequence_abort")

    def handler(signum: int, frame: Any) -> None:
        run.interrupted = True
        abort(session.handle)

    signal.signal(signal.SIGINT, handler)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
        run.previous_handler = previous


def _deliver_interrupt(previous: Any) -> None:
    if callable(previous) and previous is not signal.default_int_handler:
        previous(signal.SIGINT, None)
    elif previous is signal.SIG_DFL:
        signal.raise_signal(signal.SIGINT)
    else:
        raise KeyboardInterrupt


def _finish(session: _Session, run: _Run, status: int, function: str,
            report: Union[RampReport, SequenceReport]) -> None:
    # Ctrl-C is delivered once the output is safe; when it could not be made safe, that failure
    # is what the caller must hear of.
    if run.interrupted and (status >= 0 or status == ERROR_ABORTED):
        _deliver_interrupt(run.previous_handler)
        return
    if run.error is not None and (status >= 0 or status == ERROR_ABORTED):
        raise run.error
    if status >= 0:
        if status > 0:
            session.raise_for(status, function)
        return
    try:
        session.raise_for(status, function)
    except HalvexError as error:
        if status == ERROR_ABORTED:
            aborted = RunAborted(status, error.description, function)
            aborted.report = report
            raise aborted from None
        setattr(error, "report", report)
        raise


def ramp(session: _Session, current: bool, target: float, rate: float, channel: str,
         period: Optional[float], safe_rate: Optional[float], progress: Optional[ProgressCallback]) -> RampReport:
    """hvx_ramp_voltage or hvx_ramp_current_limit for a Driver."""
    name = "hvx_ramp_current_limit" if current else "hvx_ramp_voltage"
    function = _function(session.library, name)
    run = _Run(progress)
    options = run.options(period, safe_rate)
    c_report = _CRampReport()
    with _ctrl_c_aborts(session, run):
        status = function(session.handle, channel.encode("utf-8"), _number(target, "target"), _number(rate, "rate"),
                          ctypes.byref(options), ctypes.byref(c_report))
    report = RampReport(c_report.start, c_report.target, c_report.reached, c_report.steps_planned,
                        c_report.steps_sent, c_report.planned, c_report.actual, c_report.end_drift,
                        c_report.max_lateness, bool(c_report.aborted), bool(c_report.safe_state))
    _finish(session, run, status, name, report)
    return report


def _c_steps(steps: Iterable[StepLike]) -> "ctypes.Array[_CStep]":
    rows: List[Step] = []
    for i, step in enumerate(steps):
        values = tuple(step)
        if len(values) not in (3, 4):
            raise ValueError(f"step {i + 1}: (voltage, current, dwell[, ramp]), not {step!r}")
        rows.append(Step(*(_number(v, f"step {i + 1}") for v in values)))
    if not rows:
        raise ValueError("a sequence needs at least one step")
    return (_CStep * len(rows))(*(_CStep(*row) for row in rows))


def run_sequence(session: _Session, steps_or_csv_path: Union[str, "os.PathLike[str]", Iterable[StepLike]],
                 repeat: int, channel: str, period: Optional[float], safe_rate: Optional[float],
                 progress: Optional[ProgressCallback]) -> SequenceReport:
    """hvx_sequence_run or hvx_sequence_run_csv for a Driver."""
    if isinstance(repeat, bool) or not isinstance(repeat, int) or not 0 <= repeat < 2 ** 31:
        raise ValueError(f"repeat is a whole number of passes, 0 for until aborted, not {repeat!r}")
    run = _Run(progress)
    options = run.options(period, safe_rate)
    c_report = _CSequenceReport()
    if isinstance(steps_or_csv_path, (str, os.PathLike)):
        name = "hvx_sequence_run_csv"
        path = os.fsencode(steps_or_csv_path)
        with _ctrl_c_aborts(session, run):
            status = _function(session.library, name)(session.handle, channel.encode("utf-8"), path, repeat,
                                                      ctypes.byref(options), ctypes.byref(c_report))
    else:
        name = "hvx_sequence_run"
        array = _c_steps(steps_or_csv_path)
        with _ctrl_c_aborts(session, run):
            status = _function(session.library, name)(session.handle, channel.encode("utf-8"), array, len(array),
                                                      repeat, ctypes.byref(options), ctypes.byref(c_report))
    report = SequenceReport(c_report.steps_per_pass, c_report.steps_done, c_report.passes_done, c_report.step,
                            c_report.pass_, c_report.planned, c_report.actual, c_report.end_drift,
                            c_report.max_lateness, bool(c_report.aborted), bool(c_report.safe_state))
    _finish(session, run, status, name, report)
    return report


def abort(session: _Session) -> None:
    """hvx_sequence_abort: the run going on in the session ends in the safe state."""
    _function(session.library, "hvx_sequence_abort")(session.handle)


def read_sequence_csv(path: Union[str, "os.PathLike[str]"], library: Optional[Library] = None) -> List[Step]:
    """The steps of a sequence file, checked as a run checks it (no session needed). Raises the
    library's error for a file that cannot be read or is malformed (InvalidFileFormatError with
    "path:line: what")."""
    lib = library or load_library()
    function = _function(lib, "hvx_sequence_read_csv")
    encoded = os.fsencode(path)
    count = ctypes.c_int32(0)
    for _ in range(3):  # the file may grow between the count and the copy
        capacity = count.value
        array = (_CStep * max(capacity, 1))()
        status = function(encoded, array, capacity, ctypes.byref(count))
        if status < 0:
            code = ctypes.c_int32(0)
            text = ctypes.create_string_buffer(2048)
            lib.GetError(0, ctypes.byref(code), len(text), text)
            raise error_for(status, text.value.decode("utf-8", "replace"), "hvx_sequence_read_csv")
        if count.value <= capacity:
            return [Step(s.voltage, s.current, s.dwell, s.ramp) for s in array[:count.value]]
    raise RuntimeError(f"{os.fsdecode(path)} kept changing while it was read")


__all__ = ["Step", "Progress", "RampReport", "SequenceReport", "RunAborted", "ProgressCallback",
           "read_sequence_csv", "ERROR_ABORTED"]

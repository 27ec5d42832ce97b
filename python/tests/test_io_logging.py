"""The library's I/O log through the logger "halvx.io": against halvx-sim where the library has
hvx_set_io_log_handler, and the binding itself against a small stand-in library (a line reaches
the logger, a library without the function, a library that refuses)."""
from __future__ import annotations

import contextlib
import ctypes
import logging
import os
import shutil
import subprocess
import unittest
from pathlib import Path
from typing import Iterator, List, Optional

import pytest

import halvx
from halvx import _iolog

SYMBOL = "hvx_set_io_log_handler"
IO = "halvx.io"


def assert_logs(level: int = logging.DEBUG):
    """unittest's assertLogs on "halvx.io": fails when nothing at level or above was logged (and
    sets the logger to level meanwhile)."""
    return unittest.TestCase().assertLogs(IO, level)


@contextlib.contextmanager
def captured() -> Iterator[List[str]]:
    """What reaches "halvx.io"'s handlers, with the logger's level left as it is."""
    lines: List[str] = []
    handler = logging.Handler(logging.DEBUG)
    handler.emit = lambda record: lines.append(record.getMessage())  # type: ignore[method-assign]
    logger = logging.getLogger(IO)
    logger.addHandler(handler)
    try:
        yield lines
    finally:
        logger.removeHandler(handler)


@pytest.fixture
def quiet_io_logger() -> Iterator[logging.Logger]:
    """"halvx.io" below DEBUG and no handler installed, before and after the test."""
    logger = logging.getLogger(IO)
    level = logger.level
    logger.setLevel(logging.INFO)
    yield logger
    logger.setLevel(level)
    halvx.disable_io_logging()


@pytest.fixture
def io_log_library() -> halvx.Library:
    library = halvx.load_library()
    if library.optional_function(SYMBOL) is None:
        pytest.skip(f"{library.path} has no {SYMBOL} (the I/O log extension has not landed in this build)")
    return library


def test_an_open_while_the_logger_wants_debug_logs_the_scpi_lines(sim, io_log_library, quiet_io_logger) -> None:
    with assert_logs() as logs:
        with halvx.Driver(sim.socket_resource, id_query=True) as drv:
            drv.output.voltage_level = 5.25
    said = "\n".join(record.getMessage() for record in logs.records)
    assert "*IDN?" in said and "VOLT 5.25" in said and "HLX-130" in said, said
    assert all(record.levelno == logging.DEBUG and "\n" not in record.getMessage() for record in logs.records)
    assert halvx.io_logging_enabled()
    # The logger no longer wants DEBUG: the next open takes the handler out again.
    with halvx.Driver(sim.socket_resource, query_instrument_status=False):
        assert not halvx.io_logging_enabled()


def test_explicit_logging_stays_until_disabled(sim, io_log_library, quiet_io_logger) -> None:
    halvx.enable_io_logging()
    with halvx.Driver(sim.socket_resource) as drv:  # an open that does not want DEBUG ...
        assert halvx.io_logging_enabled()  # ... leaves the explicit handler in place
        with assert_logs() as logs:
            reply = drv.system.direct_io.query("*IDN?")
        assert any(reply in record.getMessage() for record in logs.records)
        halvx.disable_io_logging()
        quiet_io_logger.setLevel(logging.DEBUG)
        with captured() as lines:
            drv.system.direct_io.query("*IDN?")
        assert lines == []


# ---- The binding against a stand-in library ----------------------------------------------------

STAND_IN = r"""
typedef void (*handler_t)(void* context, const char* line);
static handler_t installed;
static void* installed_context;
int refuse_with;  /* a status to return instead of installing */
int hvx_set_io_log_handler(handler_t handler, void* context) {
  if (refuse_with) return refuse_with;
  installed = handler;
  installed_context = context;
  return 0;
}
int stand_in_emit(const char* line) {
  if (!installed) return 0;
  installed(installed_context, line);
  return 1;
}
"""


class StandIn:
    """Just what the binding asks of a Library: its path and its optional functions."""

    def __init__(self, path: Path, has_symbol: bool = True) -> None:
        self.path = str(path)
        self.dll = ctypes.CDLL(str(path))
        self.has_symbol = has_symbol
        self.dll.stand_in_emit.argtypes = [ctypes.c_char_p]

    def optional_function(self, name: str) -> Optional[ctypes._CFuncPtr]:  # type: ignore[name-defined]
        return getattr(self.dll, name) if self.has_symbol else None

    def emit(self, line: bytes) -> bool:
        return bool(self.dll.stand_in_emit(line))


@pytest.fixture(scope="module")
def stand_in_path(tmp_path_factory) -> Path:
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler for the stand-in library")
    folder = tmp_path_factory.mktemp("stand-in")
    (folder / "stand_in.c").write_text(STAND_IN)
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}  # a plain compiler
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(folder / "libstand_in.so"), str(folder / "stand_in.c")],
                   check=True, timeout=60, env=env)
    return folder / "libstand_in.so"


def test_each_line_reaches_the_logger_until_disabled(stand_in_path, quiet_io_logger) -> None:
    library = StandIn(stand_in_path)
    halvx.enable_io_logging(library)  # type: ignore[arg-type]
    try:
        with assert_logs() as logs:
            assert library.emit(b"-> VOLT 12.5")
            assert library.emit(b"<- 100%\xff")  # not UTF-8: replaced, not raised
        assert [r.getMessage() for r in logs.records] == ["-> VOLT 12.5", "<- 100%\ufffd"]
        with captured() as lines:
            assert library.emit(b"-> *IDN?")  # the logger is at INFO: dropped in the callback
        assert lines == []
    finally:
        halvx.disable_io_logging(library)  # type: ignore[arg-type]
    assert not library.emit(b"-> VOLT 1")  # the library has no handler any more


def test_a_library_without_the_function(stand_in_path, quiet_io_logger) -> None:
    library = StandIn(stand_in_path, has_symbol=False)
    with pytest.raises(NotImplementedError, match=SYMBOL):
        halvx.enable_io_logging(library)  # type: ignore[arg-type]
    quiet_io_logger.setLevel(logging.DEBUG)
    _iolog.follow_logger(library)  # type: ignore[arg-type]  # what an open does: nothing, quietly
    assert not halvx.io_logging_enabled(library)  # type: ignore[arg-type]
    halvx.disable_io_logging(library)  # type: ignore[arg-type]  # nothing to stop


def test_a_library_that_refuses_raises_with_its_status(stand_in_path, quiet_io_logger) -> None:
    library = StandIn(stand_in_path)
    refuse = ctypes.c_int.in_dll(library.dll, "refuse_with")
    refuse.value = halvx.Status.ERROR_INVALID_VALUE
    try:
        with pytest.raises(halvx.InvalidValueError) as caught:
            halvx.enable_io_logging(library)  # type: ignore[arg-type]
        assert caught.value.function == SYMBOL
        assert not halvx.io_logging_enabled(library)  # type: ignore[arg-type]
        # An open must not fail over its log: the refusal is a warning on the logger itself.
        quiet_io_logger.setLevel(logging.DEBUG)
        with captured() as lines:
            _iolog.follow_logger(library)  # type: ignore[arg-type]
        assert len(lines) == 1 and "could not be enabled" in lines[0]
        assert not halvx.io_logging_enabled(library)  # type: ignore[arg-type]
    finally:
        refuse.value = 0

"""The library's I/O log through Python's logging: every line reaches the logger "halvx.io" at DEBUG.

The library calls one process-wide handler (hvx_set_io_log_handler); it is installed explicitly by
enable_io_logging(), or by a Driver that opens while "halvx.io" is enabled for DEBUG, and only then,
since every logged line costs the library a formatted string and this interpreter a callback."""
from __future__ import annotations

import atexit
import ctypes
import logging
import threading
import weakref
from typing import Any, Callable, Optional

from ._library import Library, load_library
from .errors import _fixed_text, error_for

IO_LOGGER = "halvx.io"
_SYMBOL = "hvx_set_io_log_handler"

_logger = logging.getLogger(IO_LOGGER)

# typedef void (*hvx_io_log_handler)(void* context, const char* line);  line without '\n'
_HandlerType = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


def _emit(context: Optional[int], line: Optional[bytes]) -> None:
    # Runs on whichever thread did the I/O. An exception here goes to sys.unraisablehook, which
    # ctypes calls; nothing reaches the C caller.
    if line is not None and _logger.isEnabledFor(logging.DEBUG):
        _logger.debug("%s", line.decode("utf-8", "replace"))


# One callback object for the life of the process: the library may still be inside a call to it
# while another thread removes it, so it must never be collected.
_HANDLER = _HandlerType(_emit)
_NO_HANDLER = _HandlerType(0)  # the null function pointer: logging off

_EXPLICIT, _IMPLICIT = "explicit", "implicit"
_lock = threading.Lock()
# How the handler went in, per library: only an implicit one is taken out again by a later open.
_installed: "weakref.WeakKeyDictionary[Library, str]" = weakref.WeakKeyDictionary()


def _setter(library: Library) -> Optional[Callable[..., int]]:
    function = library.optional_function(_SYMBOL)
    if function is not None:
        function.argtypes = [_HandlerType, ctypes.c_void_p]  # type: ignore[attr-defined]
        function.restype = ctypes.c_int32  # type: ignore[attr-defined]
    return function


def _set(setter: Callable[..., int], handler: Any) -> None:
    status = setter(handler, None)
    if status < 0:
        raise error_for(status, _fixed_text(status), _SYMBOL)


def enable_io_logging(library: Optional[Library] = None) -> None:
    """Sends every line of the library's I/O log (what is written to and read from the instrument)
    to the logger "halvx.io" at DEBUG, from now on and for every session, until
    disable_io_logging(). The logger's own level and handlers decide what is kept:

        logging.basicConfig()
        logging.getLogger("halvx.io").setLevel(logging.DEBUG)
        halvx.enable_io_logging()

    Without this call a Driver installs the handler itself when it opens while "halvx.io" is
    enabled for DEBUG. Raises NotImplementedError when the library predates I/O logging (it lacks
    hvx_set_io_log_handler), a HalvexError when the library refuses."""
    lib = library or load_library()
    with _lock:
        setter = _setter(lib)
        if setter is None:
            raise NotImplementedError(f"{lib.path} has no {_SYMBOL}: this libhalvx is older than I/O logging")
        if lib not in _installed:
            _set(setter, _HANDLER)
        _installed[lib] = _EXPLICIT


def disable_io_logging(library: Optional[Library] = None) -> None:
    """Stops the library's I/O log lines (what enable_io_logging or an open started); a library
    without I/O logging has nothing to stop."""
    lib = library or load_library()
    with _lock:
        _remove(lib)


def io_logging_enabled(library: Optional[Library] = None) -> bool:
    """Whether the library's I/O log lines currently go to "halvx.io"."""
    return (library or load_library()) in _installed


def _remove(lib: Library) -> None:
    if lib in _installed:
        setter = _setter(lib)
        if setter is not None:
            _set(setter, _NO_HANDLER)
        del _installed[lib]


def follow_logger(lib: Library) -> None:
    """Called by each open: installs the handler while "halvx.io" is enabled for DEBUG and takes
    an implicitly installed one out once it is not. Costs a cached level check when nothing changes."""
    wanted = _logger.isEnabledFor(logging.DEBUG)
    state = _installed.get(lib)
    if state == _EXPLICIT or wanted == (state is not None):
        return
    with _lock:
        state = _installed.get(lib)
        if state == _EXPLICIT or wanted == (state is not None):
            return
        setter = _setter(lib)
        if setter is None:
            return  # an older library: logging was not asked for, so there is nothing to report
        try:
            _set(setter, _HANDLER if wanted else _NO_HANDLER)
        except Exception as error:  # the open itself must not fail over its log
            _logger.warning("the library's I/O log could not be %s: %s", "enabled" if wanted else "disabled", error)
            return
        if wanted:
            _installed[lib] = _IMPLICIT
        else:
            del _installed[lib]


@atexit.register
def _remove_all() -> None:
    # Registered after logging's own exit hook, so it runs before logging shuts down: the library
    # never calls into an interpreter that is finishing.
    with _lock:
        for lib in list(_installed):
            try:
                _remove(lib)
            except Exception:
                pass  # at exit there is no one left to tell

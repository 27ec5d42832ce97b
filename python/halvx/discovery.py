"""Finding instruments on the local networks (VXI-11 broadcast and mDNS/DNS-SD) through the library's
hvx_discover, each listed once with a resource name per protocol:

    for found in halvx.discover(timeout=1500):
        print(found.model, found.serial_number, found.resource)
        with halvx.Driver(found.resource) as drv: ...
"""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Callable, Dict, Iterable, List, Optional, Tuple

from ._library import Library, load_library
from .errors import _fixed_text, error_for

# Flags and fields of include/halvx/extensions.h.
_FLAGS: Dict[str, int] = {"vxi11": 0x1, "mdns": 0x2}
_LOOPBACK = 0x4
_MANUFACTURER, _MODEL, _SERIAL_NUMBER, _FIRMWARE, _HOST = 1, 2, 3, 4, 5
_RESOURCE, _RESOURCE_VXI11, _RESOURCE_SOCKET, _RESOURCE_HISLIP, _METHODS = 6, 7, 8, 9, 10

_SIGNATURES = {
    "hvx_discover": [ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_uint32)],
    "hvx_discovery_count": [ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32)],
    "hvx_discovery_get": [ctypes.c_uint32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p],
    "hvx_discovery_notes": [ctypes.c_uint32, ctypes.c_int32, ctypes.c_char_p],
    "hvx_discovery_free": [ctypes.c_uint32],
}


@dataclass(frozen=True)
class FoundInstrument:
    """One instrument: its identity ("" where it did not tell), the address its resources name, a
    resource per protocol it was seen to speak ("" where not) and how it was found."""

    manufacturer: str
    model: str
    serial_number: str
    firmware: str
    host: str
    resource: str  # the one to open: VXI-11, else the raw socket, else HiSLIP
    vxi11_resource: str
    socket_resource: str
    hislip_resource: str
    found_by: Tuple[str, ...]  # "vxi11-broadcast", "mdns"


class Discovered(List[FoundInstrument]):
    """The instruments found, with the notes of what went wrong on the way (an interface that could
    not send, a malformed answer, a responder that did not identify itself)."""

    notes: Tuple[str, ...] = ()


def _function(library: Library, name: str) -> Callable[..., int]:
    function = library.optional_function(name)
    if function is None:
        raise NotImplementedError(f"{library.path} has no {name}: this libhalvx is older than discovery")
    function.argtypes = _SIGNATURES[name]  # type: ignore[attr-defined]
    function.restype = ctypes.c_int32  # type: ignore[attr-defined]
    return function


def _text(read: Callable[[int, Optional[ctypes.Array[ctypes.c_char]]], int]) -> str:
    """A text by the buffer rule: the size needed first, then the text."""
    needed = read(0, None)
    if needed <= 0:
        return ""
    buffer = ctypes.create_string_buffer(needed)
    read(needed, buffer)
    return buffer.value.decode("utf-8", "replace")


def discover(timeout: int = 1500, methods: Iterable[str] = ("vxi11", "mdns"), loopback: bool = False,
             library: Optional[Library] = None) -> Discovered:
    """Searches the local networks for `timeout` milliseconds (1 to 60000) at most, with the methods
    named ("vxi11": the broadcast, "mdns": the DNS-SD query); `loopback` searches loopback interfaces
    too (they are searched anyway when nothing else is up). Finding nothing is not an error. Raises
    ValueError for an unknown method, InvalidValueError for a time-out out of range."""
    lib = library or load_library()
    flags = _LOOPBACK if loopback else 0
    for method in methods:
        if method not in _FLAGS:
            raise ValueError(f"unknown discovery method {method!r} (vxi11 or mdns)")
        flags |= _FLAGS[method]
    run, count, get, notes, free = (_function(lib, name) for name in _SIGNATURES)
    handle = ctypes.c_uint32(0)
    status = run(int(timeout), flags, ctypes.byref(handle))
    if status < 0:
        raise error_for(status, _thread_error(lib, status), "hvx_discover")
    try:
        n = ctypes.c_int32(0)
        count(handle, ctypes.byref(n))
        found = Discovered()
        for index in range(n.value):
            def field(which: int, index: int = index) -> str:
                return _text(lambda size, buffer: get(handle, index, which, size, buffer))
            found.append(FoundInstrument(
                manufacturer=field(_MANUFACTURER), model=field(_MODEL), serial_number=field(_SERIAL_NUMBER),
                firmware=field(_FIRMWARE), host=field(_HOST), resource=field(_RESOURCE),
                vxi11_resource=field(_RESOURCE_VXI11), socket_resource=field(_RESOURCE_SOCKET),
                hislip_resource=field(_RESOURCE_HISLIP),
                found_by=tuple(m for m in field(_METHODS).split(",") if m)))
        said = _text(lambda size, buffer: notes(handle, size, buffer))
        found.notes = tuple(line for line in said.split("\n") if line)
        return found
    finally:
        free(handle)


def _thread_error(library: Library, status: int) -> str:
    code = ctypes.c_int32(0)
    buffer = ctypes.create_string_buffer(1024)
    library.GetError(0, ctypes.byref(code), len(buffer), buffer)
    return buffer.value.decode("utf-8", "replace") if code.value == status else _fixed_text(status)


__all__ = ["FoundInstrument", "Discovered", "discover"]

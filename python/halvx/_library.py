"""Finding and loading libhalvx.so, with the ctypes prototype of every exported halvx_ function."""
from __future__ import annotations

import ctypes
import os
import sysconfig
import threading
from pathlib import Path
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Sequence, Type

# Library file names, the versioned one first: it is the one a runtime-only install has.
_NAMES = ("libhalvx.so.1", "libhalvx.so")

# One token per parameter: plain C types, "*type" for an output pointer, "buf" for a caller's
# byte or character buffer, "str" for an input string, "bytes" for an input byte buffer.
PROTOTYPES: Dict[str, str] = {
    "halvx_init": "str bool bool *session",
    "halvx_InitWithOptions": "str bool bool str *session",
    "halvx_close": "session",
    "halvx_LockSession": "session *bool",
    "halvx_UnlockSession": "session *bool",
    "halvx_GetError": "session *status i32 buf",
    "halvx_ClearError": "session",
    "halvx_error_message": "session status buf",
    "halvx_error_query": "session *i32 buf",
    "halvx_revision_query": "session buf buf",
    "halvx_self_test": "session *i16 buf",
    "halvx_reset": "session",
    "halvx_ResetWithDefaults": "session",
    "halvx_Disable": "session",
    "halvx_InvalidateAllAttributes": "session",
    "halvx_ClearInterchangeWarnings": "session",
    "halvx_ResetInterchangeCheck": "session",
    "halvx_GetNextCoercionRecord": "session i32 buf",
    "halvx_GetNextInterchangeWarning": "session i32 buf",
    "halvx_GetAttributeViInt32": "session str u32 *i32",
    "halvx_GetAttributeViReal64": "session str u32 *f64",
    "halvx_GetAttributeViBoolean": "session str u32 *bool",
    "halvx_GetAttributeViSession": "session str u32 *session",
    "halvx_GetAttributeViString": "session str u32 i32 buf",
    "halvx_SetAttributeViInt32": "session str u32 i32",
    "halvx_SetAttributeViReal64": "session str u32 f64",
    "halvx_SetAttributeViBoolean": "session str u32 bool",
    "halvx_SetAttributeViSession": "session str u32 session",
    "halvx_SetAttributeViString": "session str u32 str",
    "halvx_ConfigureCurrentLimit": "session str i32 f64",
    "halvx_ConfigureOVP": "session str bool f64",
    "halvx_ConfigureOutputEnabled": "session str bool",
    "halvx_ConfigureOutputRange": "session str i32 f64",
    "halvx_ConfigureTriggerSource": "session str i32",
    "halvx_ConfigureTriggeredCurrentLimit": "session str f64",
    "halvx_ConfigureTriggeredVoltageLevel": "session str f64",
    "halvx_ConfigureVoltageLevel": "session str f64",
    "halvx_ResetOutputProtection": "session str",
    "halvx_Measure": "session str i32 *f64",
    "halvx_QueryMaxCurrentLimit": "session str f64 *f64",
    "halvx_QueryMaxVoltageLevel": "session str f64 *f64",
    "halvx_QueryOutputState": "session str i32 *bool",
    "halvx_Abort": "session",
    "halvx_Initiate": "session",
    "halvx_SendSoftwareTrigger": "session",
    "halvx_ResetOutputProtection2": "session str",
    "halvx_Measure2": "session str i32 *f64",
    "halvx_MeasureAll": "session str *f64 *f64",
    "halvx_QueryCurrentLimitMax": "session str *f64",
    "halvx_QueryVoltageLevelMax": "session str *f64",
    "halvx_Abort2": "session",
    "halvx_Initiate2": "session",
    "halvx_SendSoftwareTrigger2": "session",
    "halvx_Clear": "session",
    "halvx_Preset": "session",
    "halvx_RecallMemory": "session i32",
    "halvx_SaveMemory": "session i32",
    "halvx_PreviewMemory": "session i32 *f64 *f64 *f64 *f64",
    "halvx_viWrite": "session i64 bytes *i64",
    "halvx_viRead": "session i32 buf *i64",
    "halvx_GetChannelName": "session i32 i32 buf",
    "halvx_GetCurrentLimit2": "session str *f64",
    "halvx_SetCurrentLimit2": "session str f64",
    "halvx_GetEnabled": "session str *bool",
    "halvx_SetEnabled": "session str bool",
    "halvx_GetOcp": "session str *f64",
    "halvx_SetOcp": "session str f64",
    "halvx_GetOvp": "session str *f64",
    "halvx_SetOvp": "session str f64",
    "halvx_GetTriggeredCurrentLimit2": "session str *f64",
    "halvx_SetTriggeredCurrentLimit2": "session str f64",
    "halvx_GetTriggeredVoltageLevel2": "session str *f64",
    "halvx_SetTriggeredVoltageLevel2": "session str f64",
    "halvx_GetTriggerSource2": "session str *i32",
    "halvx_SetTriggerSource2": "session str i32",
    "halvx_GetVoltageLevel2": "session str *f64",
    "halvx_SetVoltageLevel2": "session str f64",
    "halvx_GetWatchDogDelay": "session str *f64",
    "halvx_SetWatchDogDelay": "session str f64",
    "halvx_GetCondition": "session str *i32",
    "halvx_GetEnable": "session str *i32",
    "halvx_SetEnable": "session str i32",
    "halvx_GetEvent": "session str *i32",
    "halvx_GetProperty4": "session str *i32",
    "halvx_SetProperty4": "session str i32",
    "halvx_GetProperty5": "session str *i32",
    "halvx_GetProperty6": "session str *i32",
    "halvx_GetPonState2": "session str *i32",
    "halvx_SetPonState2": "session str i32",
    "halvx_GetStartupPriority": "session *i32",
    "halvx_SetStartupPriority": "session i32",
    "halvx_GetRemoteSensing": "session *bool",
    "halvx_SetRemoteSensing": "session bool",
    "halvx_GetOneControl": "session *i32",
    "halvx_SetOneControl": "session i32",
    "halvx_GetCcStatusPolarity": "session *i32",
    "halvx_SetCcStatusPolarity": "session i32",
    "halvx_GetCvStatusPolarity": "session *i32",
    "halvx_SetCvStatusPolarity": "session i32",
    "halvx_GetOutputStatusPolarity": "session *i32",
    "halvx_SetOutputStatusPolarity": "session i32",
    "halvx_GetProtectionStatusPolarity": "session *i32",
    "halvx_SetProtectionStatusPolarity": "session i32",
    "halvx_GetOutputControlEnabled": "session *bool",
    "halvx_SetOutputControlEnabled": "session bool",
    "halvx_GetOutputControlLogic": "session *i32",
    "halvx_SetOutputControlLogic": "session i32",
    "halvx_GetCondition2": "session *i32",
    "halvx_GetEvent3": "session *i32",
    "halvx_GetEvent2": "session *i32",
    "halvx_SetEvent2": "session i32",
    "halvx_GetProperty7": "session *i32",
    "halvx_GetProperty9": "session *i32",
    "halvx_GetEnable2": "session *i32",
    "halvx_SetEnable2": "session i32",
    "halvx_GetEnable3": "session *i32",
    "halvx_SetEnable3": "session i32",
    "halvx_GetEvent4": "session *i32",
    "halvx_GetCondition3": "session *i32",
    "halvx_GetEnable4": "session *i32",
    "halvx_SetEnable4": "session i32",
    "halvx_GetCcControl": "session *i32",
    "halvx_SetCcControl": "session i32",
    "halvx_GetCvControl": "session *i32",
    "halvx_SetCvControl": "session i32",
    "halvx_GetRecallConfirmation": "session *bool",
    "halvx_SetRecallConfirmation": "session bool",
}

_C_TYPES: Dict[str, Type[ctypes._SimpleCData[Any]]] = {
    "session": ctypes.c_uint32,
    "status": ctypes.c_int32,
    "bool": ctypes.c_uint16,
    "i16": ctypes.c_int16,
    "i32": ctypes.c_int32,
    "i64": ctypes.c_int64,
    "u32": ctypes.c_uint32,
    "f64": ctypes.c_double,
}


def _ctype(token: str) -> type:
    if token in ("str", "buf", "bytes"):
        return ctypes.c_char_p
    if token.startswith("*"):
        return ctypes.POINTER(_C_TYPES[token[1:]])
    return _C_TYPES[token]


class LibraryNotFoundError(OSError):
    """libhalvx.so could not be loaded from any of the places searched."""


class Library:
    """libhalvx.so with every halvx_ function typed; functions are attributes without the prefix
    (library.GetError is halvx_GetError). Names it does not have are refused, for reading and for
    setting alike."""

    _path: str
    _dll: ctypes.CDLL

    def __init__(self, path: str) -> None:
        # Written into the instance dictionary directly: __setattr__ accepts only names already there.
        functions = self.__dict__
        functions["_path"] = path
        functions["_dll"] = ctypes.CDLL(path)
        for name, signature in PROTOTYPES.items():
            function = getattr(self._dll, name)
            function.argtypes = [_ctype(token) for token in signature.split()]
            function.restype = ctypes.c_int32
            functions[name[len("halvx_"):]] = function

    @property
    def path(self) -> str:
        """The file the library was loaded from."""
        return self._path

    def optional_function(self, name: str) -> Optional[Callable[..., int]]:
        """An exported function outside the halvx_ table by its full name (an extension such as
        hvx_set_io_log_handler), or None when this build of the library lacks it. The caller sets
        its argument and result types."""
        try:
            function: Callable[..., int] = getattr(self._dll, name)
        except AttributeError:
            return None
        return function

    def __getattr__(self, name: str) -> Callable[..., int]:
        # Only reached for names the prototype table lacks.
        raise AttributeError(f"libhalvx.so has no function halvx_{name}")

    if not TYPE_CHECKING:  # hidden from type checkers, which would otherwise accept any name
        def __setattr__(self, name, value):
            # A function may be replaced (a test's stand-in); a new name is a typo.
            if name not in self.__dict__ or name.startswith("_"):
                raise AttributeError(f"Library has no attribute {name!r} to set")
            self.__dict__[name] = value


def candidate_paths(package_dir: Optional[Path] = None) -> List[str]:
    """Where the library is looked for, in order: HALVX_LIBRARY, next to the installed package,
    then the bare names for the system loader."""
    found: List[str] = []
    explicit = os.environ.get("HALVX_LIBRARY")
    if explicit:
        return [explicit]
    here = (package_dir or Path(__file__).resolve().parent)
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    # <prefix>/lib/python3/dist-packages/halvx and <prefix>/lib/python3.X/dist-packages/halvx sit
    # three levels below <prefix>/lib; Debian's /usr puts the library one folder further down.
    for folder in [here, *list(here.parents)[:4]]:
        for sub in ([folder, folder / multiarch] if multiarch else [folder]):
            for name in _NAMES:
                path = sub / name
                if path.is_file():
                    found.append(str(path))
    found.extend(_NAMES)
    return found


_lock = threading.Lock()
_loaded: Optional[Library] = None


def load_library(paths: Optional[Sequence[str]] = None) -> Library:
    """The loaded library (loaded once per process on first use)."""
    global _loaded
    with _lock:
        if _loaded is not None and paths is None:
            return _loaded
        tried: List[str] = []
        for path in paths if paths is not None else candidate_paths():
            try:
                library = Library(path)
            except OSError as error:
                tried.append(f"{path}: {error}")
                continue
            if paths is None:
                _loaded = library
            return library
        raise LibraryNotFoundError("libhalvx.so could not be loaded (set HALVX_LIBRARY to its path):\n  " +
                                   "\n  ".join(tried))

"""The exceptions and warnings raised for the library's failing and warning statuses.

Every failing status raises a HalvexError subclass of its own (status_code names the code). The
failures a program most often handles also derive from the builtin of their kind, so that code
which knows nothing of halvx still catches them:

    HalvexTimeoutError         also TimeoutError: IoTimeoutError, VisaTimeoutError
    HalvexConnectionError      also ConnectionError: IoGeneralError (a failed open, the transport's
                               I/O error), VisaIoError, VisaConnectionLostError, VisaResourceNotFoundError
    HalvexNotImplementedError  also NotImplementedError: FunctionNotSupportedError,
                               AttributeNotSupportedError, ValueNotSupportedError,
                               ModelNotSupportedError and the VISA layer's "not supported" codes

The instrument's own complaint (InstrumentStatusError) carries the entries of the instrument's
error queue in instrument_errors.
"""
from __future__ import annotations

from typing import Dict, Iterable, List, NamedTuple, Type

from .constants import Status, VisaStatus


class InstrumentError(NamedTuple):
    """One entry of the instrument's error queue (code 0: the queue is empty)."""

    code: int
    message: str


InstrumentError.code.__doc__ = "The instrument's error number (SCPI: negative for the standard errors)"
InstrumentError.message.__doc__ = "The instrument's text for it"


class HalvexError(Exception):
    """A failing status of a halvx_ function, with the session's description of the failure.

    status is the code the function returned, description the session's text for it, function
    the halvx_ function, and instrument_errors what the instrument's error queue held when the
    failure was the instrument's (empty otherwise).
    """

    status_code: int = 0

    def __init__(self, status: int, description: str = "", function: str = "",
                 instrument_errors: Iterable[InstrumentError] = ()) -> None:
        self.status = status
        self.description = description
        self.function = function
        self.instrument_errors: List[InstrumentError] = list(instrument_errors)
        super().__init__(status, description)
        if isinstance(self, OSError):
            _not_an_errno(self, description)

    def __str__(self) -> str:
        where = f"{self.function}: " if self.function else ""
        # Some failures (features the instrument lacks) come without a description: the code's own text.
        text = self.description or _fixed_text(self.status) or "(no description)"
        said = "; ".join(f"{e.code}, {e.message}" for e in self.instrument_errors)
        instrument = f" (instrument: {said})" if said else ""
        return f"{where}{text}{instrument} [status 0x{self.status & 0xFFFFFFFF:08X}]"

    @property
    def status_name(self) -> str:
        """The code's name in Status or VisaStatus ("" for a code neither knows)."""
        for table in (Status, VisaStatus):
            try:
                return table(self.status).name
            except ValueError:
                pass
        return ""


def _not_an_errno(error: OSError, description: str) -> None:
    # The builtin kinds are OSErrors, which took the status for an errno: they keep the text alone.
    error.errno = None  # type: ignore[assignment]
    error.strerror = description


def _fixed_text(status: int) -> str:
    try:
        from .driver import error_message
        return error_message(status)
    except Exception:  # the library is not loadable: the code alone has to do
        return ""


class HalvexWarning(UserWarning):
    """A warning status (positive) of a halvx_ function; the call itself succeeded."""

    def __init__(self, status: int, description: str = "", function: str = "") -> None:
        self.status = status
        self.description = description
        self.function = function
        super().__init__(f"{function}: {description} [status 0x{status:08X}]")


# ---- The kinds: a HalvexError that is also the builtin exception of its kind ---------------------


class HalvexTimeoutError(HalvexError, TimeoutError):
    """The instrument or the connection did not answer in time: a read or write time-out, or a
    connect or name look-up that ran out of time while opening."""


class HalvexConnectionError(HalvexError, ConnectionError):
    """The connection failed: the resource could not be opened (refused, unreachable, no such
    host), the connection was lost, or the transport reported an I/O error."""


class HalvexNotImplementedError(HalvexError, NotImplementedError):
    """A function, attribute or value that the driver or the instrument model does not support."""


# ---- One class per status code of halvx.h ------------------------------------------------------


class IoGeneralError(HalvexConnectionError):
    """ERROR_IO_GENERAL (0xBFFA4214): an I/O error, also when a well-formed resource could not be
    opened (the description names the resource and the system's reason)."""

    status_code = Status.ERROR_IO_GENERAL


class IoTimeoutError(HalvexTimeoutError):
    """ERROR_IO_TIMEOUT (0xBFFA4215): an I/O time-out, also a connect or name look-up that timed
    out while opening."""

    status_code = Status.ERROR_IO_TIMEOUT


class ModelNotSupportedError(HalvexNotImplementedError):
    """ERROR_MODEL_NOT_SUPPORTED (0xBFFA4216)."""

    status_code = Status.ERROR_MODEL_NOT_SUPPORTED


class SafetyEnvelopeError(HalvexError):
    """ERROR_SAFETY_ENVELOPE (0xBFFA4217): the session's safety envelope refused a value; the
    description names the limit and where it was set. Nothing was sent."""

    status_code = Status.ERROR_SAFETY_ENVELOPE


class AbortedError(HalvexError):
    """ERROR_ABORTED (0xBFFA4218): a ramp or sequence was aborted; the output was taken to the safe
    state where it could be (the workbench raises its subclass RunAborted with the run's report)."""

    status_code = Status.ERROR_ABORTED


class CannotRecoverError(HalvexError):
    """ERROR_CANNOT_RECOVER (0xBFFA0000)."""

    status_code = Status.ERROR_CANNOT_RECOVER


class InstrumentStatusError(HalvexError):
    """ERROR_INSTRUMENT_STATUS (0xBFFA0001): the instrument reported an error. instrument_errors
    holds what its error queue said, read once when the failure was raised (the queue is empty
    afterwards: the list on the exception is where the entries are)."""

    status_code = Status.ERROR_INSTRUMENT_STATUS


class CannotOpenFileError(HalvexError):
    """ERROR_CANNOT_OPEN_FILE (0xBFFA0002)."""

    status_code = Status.ERROR_CANNOT_OPEN_FILE


class ReadingFileError(HalvexError):
    """ERROR_READING_FILE (0xBFFA0003)."""

    status_code = Status.ERROR_READING_FILE


class WritingFileError(HalvexError):
    """ERROR_WRITING_FILE (0xBFFA0004)."""

    status_code = Status.ERROR_WRITING_FILE


class InvalidPathnameError(HalvexError):
    """ERROR_INVALID_PATHNAME (0xBFFA000B)."""

    status_code = Status.ERROR_INVALID_PATHNAME


class InvalidAttributeError(HalvexError):
    """ERROR_INVALID_ATTRIBUTE (0xBFFA000C)."""

    status_code = Status.ERROR_INVALID_ATTRIBUTE


class AttrNotWritableError(HalvexError):
    """ERROR_ATTR_NOT_WRITABLE (0xBFFA000D)."""

    status_code = Status.ERROR_ATTR_NOT_WRITABLE


class AttrNotReadableError(HalvexError):
    """ERROR_ATTR_NOT_READABLE (0xBFFA000E)."""

    status_code = Status.ERROR_ATTR_NOT_READABLE


class InvalidValueError(HalvexError):
    """ERROR_INVALID_VALUE (0xBFFA0010)."""

    status_code = Status.ERROR_INVALID_VALUE


class FunctionNotSupportedError(HalvexNotImplementedError):
    """ERROR_FUNCTION_NOT_SUPPORTED (0xBFFA0011)."""

    status_code = Status.ERROR_FUNCTION_NOT_SUPPORTED


class AttributeNotSupportedError(HalvexNotImplementedError):
    """ERROR_ATTRIBUTE_NOT_SUPPORTED (0xBFFA0012)."""

    status_code = Status.ERROR_ATTRIBUTE_NOT_SUPPORTED


class ValueNotSupportedError(HalvexNotImplementedError):
    """ERROR_VALUE_NOT_SUPPORTED (0xBFFA0013)."""

    status_code = Status.ERROR_VALUE_NOT_SUPPORTED


class TypesDoNotMatchError(HalvexError):
    """ERROR_TYPES_DO_NOT_MATCH (0xBFFA0015)."""

    status_code = Status.ERROR_TYPES_DO_NOT_MATCH


class NotInitializedError(HalvexError):
    """ERROR_NOT_INITIALIZED (0xBFFA001D)."""

    status_code = Status.ERROR_NOT_INITIALIZED


class UnknownChannelNameError(HalvexError):
    """ERROR_UNKNOWN_CHANNEL_NAME (0xBFFA0020)."""

    status_code = Status.ERROR_UNKNOWN_CHANNEL_NAME


class TooManyOpenFilesError(HalvexError):
    """ERROR_TOO_MANY_OPEN_FILES (0xBFFA0023)."""

    status_code = Status.ERROR_TOO_MANY_OPEN_FILES


class ChannelNameRequiredError(HalvexError):
    """ERROR_CHANNEL_NAME_REQUIRED (0xBFFA0044)."""

    status_code = Status.ERROR_CHANNEL_NAME_REQUIRED


class MissingOptionNameError(HalvexError):
    """ERROR_MISSING_OPTION_NAME (0xBFFA0049)."""

    status_code = Status.ERROR_MISSING_OPTION_NAME


class MissingOptionValueError(HalvexError):
    """ERROR_MISSING_OPTION_VALUE (0xBFFA004A)."""

    status_code = Status.ERROR_MISSING_OPTION_VALUE


class BadOptionNameError(HalvexError):
    """ERROR_BAD_OPTION_NAME (0xBFFA004B)."""

    status_code = Status.ERROR_BAD_OPTION_NAME


class BadOptionValueError(HalvexError):
    """ERROR_BAD_OPTION_VALUE (0xBFFA004C)."""

    status_code = Status.ERROR_BAD_OPTION_VALUE


class OutOfMemoryError(HalvexError):
    """ERROR_OUT_OF_MEMORY (0xBFFA0056)."""

    status_code = Status.ERROR_OUT_OF_MEMORY


class OperationPendingError(HalvexError):
    """ERROR_OPERATION_PENDING (0xBFFA0057)."""

    status_code = Status.ERROR_OPERATION_PENDING


class NullPointerError(HalvexError):
    """ERROR_NULL_POINTER (0xBFFA0058)."""

    status_code = Status.ERROR_NULL_POINTER


class UnexpectedResponseError(HalvexError):
    """ERROR_UNEXPECTED_RESPONSE (0xBFFA0059)."""

    status_code = Status.ERROR_UNEXPECTED_RESPONSE


class HalvexFileNotFoundError(HalvexError):
    """ERROR_FILE_NOT_FOUND (0xBFFA005B)."""

    status_code = Status.ERROR_FILE_NOT_FOUND


class InvalidFileFormatError(HalvexError):
    """ERROR_INVALID_FILE_FORMAT (0xBFFA005C)."""

    status_code = Status.ERROR_INVALID_FILE_FORMAT


class StatusNotAvailableError(HalvexError):
    """ERROR_STATUS_NOT_AVAILABLE (0xBFFA005D)."""

    status_code = Status.ERROR_STATUS_NOT_AVAILABLE


class IdQueryFailedError(HalvexError):
    """ERROR_ID_QUERY_FAILED (0xBFFA005E)."""

    status_code = Status.ERROR_ID_QUERY_FAILED


class ResetFailedError(HalvexError):
    """ERROR_RESET_FAILED (0xBFFA005F)."""

    status_code = Status.ERROR_RESET_FAILED


class ResourceUnknownError(HalvexError):
    """ERROR_RESOURCE_UNKNOWN (0xBFFA0060): the resource name is malformed or unsupported, or a
    logical name the configuration store does not know."""

    status_code = Status.ERROR_RESOURCE_UNKNOWN


class AlreadyInitializedError(HalvexError):
    """ERROR_ALREADY_INITIALIZED (0xBFFA0061)."""

    status_code = Status.ERROR_ALREADY_INITIALIZED


class CannotChangeSimulationStateError(HalvexError):
    """ERROR_CANNOT_CHANGE_SIMULATION_STATE (0xBFFA0062)."""

    status_code = Status.ERROR_CANNOT_CHANGE_SIMULATION_STATE


class InvalidNumberOfLevelsInSelectorError(HalvexError):
    """ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR (0xBFFA0063)."""

    status_code = Status.ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR


class InvalidRangeInSelectorError(HalvexError):
    """ERROR_INVALID_RANGE_IN_SELECTOR (0xBFFA0064)."""

    status_code = Status.ERROR_INVALID_RANGE_IN_SELECTOR


class UnknownNameInSelectorError(HalvexError):
    """ERROR_UNKNOWN_NAME_IN_SELECTOR (0xBFFA0065)."""

    status_code = Status.ERROR_UNKNOWN_NAME_IN_SELECTOR


class BadlyFormedSelectorError(HalvexError):
    """ERROR_BADLY_FORMED_SELECTOR (0xBFFA0066)."""

    status_code = Status.ERROR_BADLY_FORMED_SELECTOR


class UnknownPhysicalIdentifierError(HalvexError):
    """ERROR_UNKNOWN_PHYSICAL_IDENTIFIER (0xBFFA0067)."""

    status_code = Status.ERROR_UNKNOWN_PHYSICAL_IDENTIFIER


class InvalidSessionHandleError(HalvexError):
    """ERROR_INVALID_SESSION_HANDLE (0xBFFA1190)."""

    status_code = Status.ERROR_INVALID_SESSION_HANDLE


class TriggerNotSoftwareError(HalvexError):
    """ERROR_TRIGGER_NOT_SOFTWARE (0xBFFA1001)."""

    status_code = Status.ERROR_TRIGGER_NOT_SOFTWARE


class FailureError(HalvexError):
    """ERROR_FAILURE (0x80000000)."""

    status_code = Status.ERROR_FAILURE


# ---- The VISA layer's statuses -----------------------------------------------------------------


class VisaError(HalvexError):
    """A failure of the VISA layer that the library passed through with VISA's status
    (VisaStatus); the codes without a class of their own raise this class."""


class VisaTimeoutError(VisaError, HalvexTimeoutError):
    """VI_ERROR_TMO (0xBFFF0015): the transport's time-out."""

    status_code = VisaStatus.VI_ERROR_TMO


class VisaIoError(VisaError, HalvexConnectionError):
    """VI_ERROR_IO (0xBFFF003E): the transport's I/O error (the peer closed the connection ...)."""

    status_code = VisaStatus.VI_ERROR_IO


class VisaConnectionLostError(VisaError, HalvexConnectionError):
    """VI_ERROR_CONN_LOST (0xBFFF00A6): the connection to the resource was lost."""

    status_code = VisaStatus.VI_ERROR_CONN_LOST


class VisaResourceNotFoundError(VisaError, HalvexConnectionError):
    """VI_ERROR_RSRC_NFOUND (0xBFFF0011): the resource is not present or not reachable."""

    status_code = VisaStatus.VI_ERROR_RSRC_NFOUND


class VisaOperationNotSupportedError(VisaError, HalvexNotImplementedError):
    """VI_ERROR_NSUP_OPER (0xBFFF0067): the transport does not offer the operation."""

    status_code = VisaStatus.VI_ERROR_NSUP_OPER


class VisaAttributeNotSupportedError(VisaError, HalvexNotImplementedError):
    """VI_ERROR_NSUP_ATTR (0xBFFF001D): the transport does not know the attribute."""

    status_code = VisaStatus.VI_ERROR_NSUP_ATTR


class VisaAttributeStateNotSupportedError(VisaError, HalvexNotImplementedError):
    """VI_ERROR_NSUP_ATTR_STATE (0xBFFF001E): the transport does not support the attribute's value."""

    status_code = VisaStatus.VI_ERROR_NSUP_ATTR_STATE


# One subclass per error code of halvx.h, so that callers can catch precisely.
ERROR_CLASSES: Dict[int, Type[HalvexError]] = {cls.status_code: cls for cls in (
    IoGeneralError,
    IoTimeoutError,
    ModelNotSupportedError,
    AbortedError,
    CannotRecoverError,
    InstrumentStatusError,
    CannotOpenFileError,
    ReadingFileError,
    WritingFileError,
    InvalidPathnameError,
    InvalidAttributeError,
    AttrNotWritableError,
    AttrNotReadableError,
    InvalidValueError,
    FunctionNotSupportedError,
    AttributeNotSupportedError,
    ValueNotSupportedError,
    TypesDoNotMatchError,
    NotInitializedError,
    UnknownChannelNameError,
    TooManyOpenFilesError,
    ChannelNameRequiredError,
    MissingOptionNameError,
    MissingOptionValueError,
    BadOptionNameError,
    BadOptionValueError,
    OutOfMemoryError,
    OperationPendingError,
    NullPointerError,
    UnexpectedResponseError,
    HalvexFileNotFoundError,
    InvalidFileFormatError,
    StatusNotAvailableError,
    IdQueryFailedError,
    ResetFailedError,
    ResourceUnknownError,
    AlreadyInitializedError,
    CannotChangeSimulationStateError,
    InvalidNumberOfLevelsInSelectorError,
    InvalidRangeInSelectorError,
    UnknownNameInSelectorError,
    BadlyFormedSelectorError,
    UnknownPhysicalIdentifierError,
    InvalidSessionHandleError,
    TriggerNotSoftwareError,
    SafetyEnvelopeError,
    FailureError,
    VisaTimeoutError,
    VisaIoError,
    VisaConnectionLostError,
    VisaResourceNotFoundError,
    VisaOperationNotSupportedError,
    VisaAttributeNotSupportedError,
    VisaAttributeStateNotSupportedError,
)}


_VISA_ERRORS = frozenset(VisaStatus)


def error_for(status: int, description: str, function: str = "",
              instrument_errors: Iterable[InstrumentError] = ()) -> HalvexError:
    """The exception for a failing status: its own subclass, VisaError for the VISA layer's other
    codes, or HalvexError for codes nobody knows."""
    default = VisaError if status in _VISA_ERRORS else HalvexError
    return ERROR_CLASSES.get(status, default)(status, description, function, instrument_errors)


__all__ = [
    "HalvexError", "HalvexWarning", "ERROR_CLASSES", "error_for", "InstrumentError",
    "HalvexTimeoutError", "HalvexConnectionError", "HalvexNotImplementedError",
    "VisaError", "VisaTimeoutError", "VisaIoError", "VisaConnectionLostError", "VisaResourceNotFoundError",
    "VisaOperationNotSupportedError", "VisaAttributeNotSupportedError", "VisaAttributeStateNotSupportedError",
    "IoGeneralError", "IoTimeoutError",
    "ModelNotSupportedError", "CannotRecoverError", "InstrumentStatusError", "CannotOpenFileError",
    "ReadingFileError", "WritingFileError", "InvalidPathnameError", "InvalidAttributeError",
    "AttrNotWritableError", "AttrNotReadableError", "InvalidValueError", "FunctionNotSupportedError",
    "AttributeNotSupportedError", "ValueNotSupportedError", "TypesDoNotMatchError", "NotInitializedError",
    "UnknownChannelNameError", "TooManyOpenFilesError", "ChannelNameRequiredError", "MissingOptionNameError",
    "MissingOptionValueError", "BadOptionNameError", "BadOptionValueError", "OutOfMemoryError",
    "OperationPendingError", "NullPointerError", "UnexpectedResponseError", "HalvexFileNotFoundError",
    "InvalidFileFormatError", "StatusNotAvailableError", "IdQueryFailedError", "ResetFailedError",
    "ResourceUnknownError", "AlreadyInitializedError", "CannotChangeSimulationStateError",
    "InvalidNumberOfLevelsInSelectorError", "InvalidRangeInSelectorError", "UnknownNameInSelectorError",
    "BadlyFormedSelectorError", "UnknownPhysicalIdentifierError", "InvalidSessionHandleError",
    "TriggerNotSoftwareError", "SafetyEnvelopeError", "AbortedError", "FailureError",
]

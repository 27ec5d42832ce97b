"""The exceptions and warnings raised for the library's failing and warning statuses."""
from __future__ import annotations

from typing import Dict, Type

from .constants import Status


class HalvexError(Exception):
    """A failing status of a halvx_ function, with the session's description of the failure."""

    status_code: int = 0

    def __init__(self, status: int, description: str = "", function: str = "") -> None:
        self.status = status
        self.description = description
        self.function = function
        super().__init__(status, description)

    def __str__(self) -> str:
        where = f"{self.function}: " if self.function else ""
        # Some failures (features the instrument lacks) come without a description: the code's own text.
        text = self.description or _fixed_text(self.status) or "(no description)"
        return f"{where}{text} [status 0x{self.status & 0xFFFFFFFF:08X}]"

    @property
    def status_name(self) -> str:
        try:
            return Status(self.status).name
        except ValueError:
            return ""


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


class IoGeneralError(HalvexError):
    """ERROR_IO_GENERAL (0xBFFA4214)."""

    status_code = Status.ERROR_IO_GENERAL


class IoTimeoutError(HalvexError):
    """ERROR_IO_TIMEOUT (0xBFFA4215)."""

    status_code = Status.ERROR_IO_TIMEOUT


class ModelNotSupportedError(HalvexError):
    """ERROR_MODEL_NOT_SUPPORTED (0xBFFA4216)."""

    status_code = Status.ERROR_MODEL_NOT_SUPPORTED


class CannotRecoverError(HalvexError):
    """ERROR_CANNOT_RECOVER (0xBFFA0000)."""

    status_code = Status.ERROR_CANNOT_RECOVER


class InstrumentStatusError(HalvexError):
    """ERROR_INSTRUMENT_STATUS (0xBFFA0001)."""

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


class FunctionNotSupportedError(HalvexError):
    """ERROR_FUNCTION_NOT_SUPPORTED (0xBFFA0011)."""

    status_code = Status.ERROR_FUNCTION_NOT_SUPPORTED


class AttributeNotSupportedError(HalvexError):
    """ERROR_ATTRIBUTE_NOT_SUPPORTED (0xBFFA0012)."""

    status_code = Status.ERROR_ATTRIBUTE_NOT_SUPPORTED


class ValueNotSupportedError(HalvexError):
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
    """ERROR_RESOURCE_UNKNOWN (0xBFFA0060)."""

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


# One subclass per error code of halvx.h, so that callers can catch precisely.
ERROR_CLASSES: Dict[int, Type[HalvexError]] = {cls.status_code: cls for cls in (
    IoGeneralError,
    IoTimeoutError,
    ModelNotSupportedError,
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
    FailureError,
)}


def error_for(status: int, description: str, function: str = "") -> HalvexError:
    """The exception for a failing status: its own subclass, or HalvexError for unknown codes."""
    return ERROR_CLASSES.get(status, HalvexError)(status, description, function)


__all__ = [
    "HalvexError", "HalvexWarning", "ERROR_CLASSES", "error_for", "IoGeneralError", "IoTimeoutError",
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
    "TriggerNotSoftwareError", "FailureError",
]

"""halvx for Python: the Halvex HLX-110..HLX-160 DC power supply driver over libhalvx.so (ctypes).

    import halvx
    with halvx.Driver("TCPIP0::192.0.2.5::5025::SOCKET", id_query=True, reset=True) as drv:
        drv.output.voltage_level = 12.5
        drv.output.enabled = True
        print(drv.output.measure("voltage"))

A setting the instrument rejects raises InstrumentStatusError with the instrument's error code and
text (Driver(..., query_instrument_status=False) turns that check off), a misspelt attribute
raises AttributeError, `timeout=` is in milliseconds, and the logger "halvx.io" receives the I/O.
"""
from ._iolog import IO_LOGGER, disable_io_logging, enable_io_logging, io_logging_enabled
from ._library import Library, LibraryNotFoundError, candidate_paths, load_library
from .constants import (ATTRIBUTE_TYPES, Attribute, AttributeType, CurrentLimitBehavior, ExternalLogic,
                        ExternalSource, MeasurementType, OneControl, OutputState, OutputTriggerSource, PonState,
                        RangeType, StartupPriority, Status, StatusPolarity, TriggerSource, VisaStatus)
from .discovery import Discovered, FoundInstrument, discover
from .driver import (SESSION_OPTIONS, ClassOutput, ClassTrigger, Configure, DCPwr, DirectIO, Driver,
                     ExternalControl, Identity, Measurement, Memory, MemorySettings, Operation,
                     Output, Outputs, OutputStatus, Protection, Register, Revision, SelfTestResult, StatusSystem,
                     System, Trigger, Utility, build_option_string, error_message, get_driver_attribute)
from ._srq import StatusByte
from .safety import Safety
from .errors import *  # noqa: F401,F403  (HalvexError and one subclass per status code)
from .workbench import Progress, RampReport, RunAborted, SequenceReport, Step, read_sequence_csv

__version__ = "1.0.0"

# Written out in full: type checkers take a package's exports from this literal list alone.
__all__ = [
    "discover", "Discovered", "FoundInstrument",
    "IO_LOGGER", "disable_io_logging", "enable_io_logging", "io_logging_enabled",
    "Library", "LibraryNotFoundError", "candidate_paths", "load_library",
    "ATTRIBUTE_TYPES", "Attribute", "AttributeType", "CurrentLimitBehavior", "ExternalLogic", "ExternalSource",
    "MeasurementType", "OneControl", "OutputState", "OutputTriggerSource", "PonState", "RangeType",
    "StartupPriority", "Status", "StatusPolarity", "TriggerSource", "VisaStatus", "StatusByte",
    "Driver", "Output", "Outputs", "Protection", "OutputStatus", "Register", "ClassOutput", "ClassTrigger",
    "DCPwr", "Memory", "ExternalControl", "Configure", "DirectIO", "System", "StatusSystem", "Trigger",
    "Identity", "Operation", "Utility", "Measurement", "MemorySettings", "SelfTestResult", "Revision",
    "build_option_string", "error_message", "get_driver_attribute", "SESSION_OPTIONS", "Safety",
    "HalvexError", "HalvexWarning", "ERROR_CLASSES", "error_for", "InstrumentError", "HalvexTimeoutError",
    "HalvexConnectionError", "HalvexNotImplementedError", "VisaError", "VisaTimeoutError", "VisaIoError",
    "VisaConnectionLostError", "VisaResourceNotFoundError", "VisaOperationNotSupportedError",
    "VisaAttributeNotSupportedError", "VisaAttributeStateNotSupportedError", "IoGeneralError", "IoTimeoutError",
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
    "Step", "Progress", "RampReport", "SequenceReport", "RunAborted", "read_sequence_csv",
]

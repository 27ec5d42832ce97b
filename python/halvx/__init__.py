"""halvx for Python: the Halvex HLX-110..HLX-160 DC power supply driver over libhalvx.so (ctypes).

    import halvx
    with halvx.Driver("TCPIP0::192.0.2.5::5025::SOCKET", id_query=True, reset=True) as drv:
        drv.output.voltage_level = 12.5
        drv.output.enabled = True
        print(drv.output.measure("voltage"))
"""
from ._library import Library, LibraryNotFoundError, candidate_paths, load_library
from .constants import (ATTRIBUTE_TYPES, Attribute, AttributeType, CurrentLimitBehavior, ExternalLogic,
                        ExternalSource, MeasurementType, OneControl, OutputState, OutputTriggerSource, PonState,
                        RangeType, StartupPriority, Status, StatusPolarity, TriggerSource, VisaStatus)
from .driver import (SESSION_OPTIONS, ClassOutput, ClassTrigger, Configure, DCPwr, DirectIO, Driver,
                     ExternalControl, Identity, InstrumentError, Measurement, Memory, MemorySettings, Operation,
                     Output, Outputs, OutputStatus, Protection, Register, Revision, SelfTestResult, StatusSystem,
                     System, Trigger, Utility, build_option_string, error_message, get_driver_attribute)
from . import driver as _driver, errors as _errors
from .errors import *  # noqa: F401,F403  (HalvexError and one subclass per status code)

__version__ = "1.0.0"

__all__ = [
    "Library", "LibraryNotFoundError", "candidate_paths", "load_library",
    "ATTRIBUTE_TYPES", "Attribute", "AttributeType", "CurrentLimitBehavior", "ExternalLogic", "ExternalSource",
    "MeasurementType", "OneControl", "OutputState", "OutputTriggerSource", "PonState", "RangeType",
    "StartupPriority", "Status", "StatusPolarity", "TriggerSource", "VisaStatus",
    *_driver.__all__, *_errors.__all__,
]

"""Status codes (the driver's and the VISA layer's), attribute IDs with their types, and the value
enumerations of halvx.h."""
from __future__ import annotations

import enum
from typing import Dict, NamedTuple


def _signed(code: int) -> int:
    """A ViStatus as the library returns it: a signed 32-bit integer."""
    return code - (1 << 32) if code >= (1 << 31) else code


class Status(enum.IntEnum):
    """Every status code the library returns (negative: errors, positive: warnings)."""

    SUCCESS = 0
    ERROR_IO_GENERAL = _signed(0xBFFA4214)
    ERROR_IO_TIMEOUT = _signed(0xBFFA4215)
    ERROR_MODEL_NOT_SUPPORTED = _signed(0xBFFA4216)
    ERROR_SAFETY_ENVELOPE = _signed(0xBFFA4217)
    ERROR_ABORTED = _signed(0xBFFA4218)
    ERROR_CANNOT_RECOVER = _signed(0xBFFA0000)
    ERROR_INSTRUMENT_STATUS = _signed(0xBFFA0001)
    ERROR_CANNOT_OPEN_FILE = _signed(0xBFFA0002)
    ERROR_READING_FILE = _signed(0xBFFA0003)
    ERROR_WRITING_FILE = _signed(0xBFFA0004)
    ERROR_INVALID_PATHNAME = _signed(0xBFFA000B)
    ERROR_INVALID_ATTRIBUTE = _signed(0xBFFA000C)
    ERROR_ATTR_NOT_WRITABLE = _signed(0xBFFA000D)
    ERROR_ATTR_NOT_READABLE = _signed(0xBFFA000E)
    ERROR_INVALID_VALUE = _signed(0xBFFA0010)
    ERROR_FUNCTION_NOT_SUPPORTED = _signed(0xBFFA0011)
    ERROR_ATTRIBUTE_NOT_SUPPORTED = _signed(0xBFFA0012)
    ERROR_VALUE_NOT_SUPPORTED = _signed(0xBFFA0013)
    ERROR_TYPES_DO_NOT_MATCH = _signed(0xBFFA0015)
    ERROR_NOT_INITIALIZED = _signed(0xBFFA001D)
    ERROR_UNKNOWN_CHANNEL_NAME = _signed(0xBFFA0020)
    ERROR_TOO_MANY_OPEN_FILES = _signed(0xBFFA0023)
    ERROR_CHANNEL_NAME_REQUIRED = _signed(0xBFFA0044)
    ERROR_MISSING_OPTION_NAME = _signed(0xBFFA0049)
    ERROR_MISSING_OPTION_VALUE = _signed(0xBFFA004A)
    ERROR_BAD_OPTION_NAME = _signed(0xBFFA004B)
    ERROR_BAD_OPTION_VALUE = _signed(0xBFFA004C)
    ERROR_OUT_OF_MEMORY = _signed(0xBFFA0056)
    ERROR_OPERATION_PENDING = _signed(0xBFFA0057)
    ERROR_NULL_POINTER = _signed(0xBFFA0058)
    ERROR_UNEXPECTED_RESPONSE = _signed(0xBFFA0059)
    ERROR_FILE_NOT_FOUND = _signed(0xBFFA005B)
    ERROR_INVALID_FILE_FORMAT = _signed(0xBFFA005C)
    ERROR_STATUS_NOT_AVAILABLE = _signed(0xBFFA005D)
    ERROR_ID_QUERY_FAILED = _signed(0xBFFA005E)
    ERROR_RESET_FAILED = _signed(0xBFFA005F)
    ERROR_RESOURCE_UNKNOWN = _signed(0xBFFA0060)
    ERROR_ALREADY_INITIALIZED = _signed(0xBFFA0061)
    ERROR_CANNOT_CHANGE_SIMULATION_STATE = _signed(0xBFFA0062)
    ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR = _signed(0xBFFA0063)
    ERROR_INVALID_RANGE_IN_SELECTOR = _signed(0xBFFA0064)
    ERROR_UNKNOWN_NAME_IN_SELECTOR = _signed(0xBFFA0065)
    ERROR_BADLY_FORMED_SELECTOR = _signed(0xBFFA0066)
    ERROR_UNKNOWN_PHYSICAL_IDENTIFIER = _signed(0xBFFA0067)
    ERROR_INVALID_SESSION_HANDLE = _signed(0xBFFA1190)
    ERROR_TRIGGER_NOT_SOFTWARE = _signed(0xBFFA1001)
    ERROR_FAILURE = _signed(0x80000000)
    WARN_NSUP_ID_QUERY = 0x3FFA0065
    WARN_NSUP_RESET = 0x3FFA0066
    WARN_NSUP_SELF_TEST = 0x3FFA0067
    WARN_NSUP_ERROR_QUERY = 0x3FFA0068
    WARN_NSUP_REV_QUERY = 0x3FFA0069



class VisaStatus(enum.IntEnum):
    """The VISA layer's failing statuses, which the library passes through unchanged when a
    transport fails (a time-out, a lost connection ...); halvx_error_message knows their text."""

    VI_ERROR_SYSTEM_ERROR = _signed(0xBFFF0000)
    VI_ERROR_INV_OBJECT = _signed(0xBFFF000E)
    VI_ERROR_RSRC_LOCKED = _signed(0xBFFF000F)
    VI_ERROR_RSRC_NFOUND = _signed(0xBFFF0011)
    VI_ERROR_INV_RSRC_NAME = _signed(0xBFFF0012)
    VI_ERROR_INV_ACC_MODE = _signed(0xBFFF0013)
    VI_ERROR_TMO = _signed(0xBFFF0015)
    VI_ERROR_ATTR_READONLY = _signed(0xBFFF001F)
    VI_ERROR_NSUP_ATTR = _signed(0xBFFF001D)
    VI_ERROR_NSUP_ATTR_STATE = _signed(0xBFFF001E)
    VI_ERROR_INV_EVENT = _signed(0xBFFF0026)
    VI_ERROR_INV_MECH = _signed(0xBFFF0027)
    VI_ERROR_HNDLR_NINSTALLED = _signed(0xBFFF0028)
    VI_ERROR_INV_HNDLR_REF = _signed(0xBFFF0029)
    VI_ERROR_QUEUE_OVERFLOW = _signed(0xBFFF002D)
    VI_ERROR_NENABLED = _signed(0xBFFF002F)
    VI_ERROR_ABORT = _signed(0xBFFF0030)
    VI_ERROR_INP_PROT_VIOL = _signed(0xBFFF0037)
    VI_ERROR_INV_SETUP = _signed(0xBFFF003A)
    VI_ERROR_ALLOC = _signed(0xBFFF003C)
    VI_ERROR_IO = _signed(0xBFFF003E)
    VI_ERROR_NSUP_OPER = _signed(0xBFFF0067)
    VI_ERROR_ASRL_PARITY = _signed(0xBFFF006A)
    VI_ERROR_ASRL_FRAMING = _signed(0xBFFF006B)
    VI_ERROR_ASRL_OVERRUN = _signed(0xBFFF006C)
    VI_ERROR_RSRC_BUSY = _signed(0xBFFF0072)
    VI_ERROR_INV_PARAMETER = _signed(0xBFFF0078)
    VI_ERROR_INV_LENGTH = _signed(0xBFFF0083)
    VI_ERROR_SESN_NLOCKED = _signed(0xBFFF009C)
    VI_ERROR_LIBRARY_NFOUND = _signed(0xBFFF009E)
    VI_ERROR_CONN_LOST = _signed(0xBFFF00A6)
    VI_ERROR_NPERMISSION = _signed(0xBFFF00A8)
    VI_ERROR_INV_PROT = _signed(0xBFFF0079)
    VI_ERROR_SERVER_CERT = _signed(0xBFFF00B0)
    VI_ERROR_SERVER_CERT_UNTRUSTED = _signed(0xBFFF00B1)
    VI_ERROR_SERVER_CERT_EXPIRED = _signed(0xBFFF00B2)
    VI_ERROR_SERVER_CERT_INV_SUBJECT = _signed(0xBFFF00B4)

class AttributeType(NamedTuple):
    """How an attribute is read and written: its C type, whether it is writable, whether it is per output."""

    kind: str  # "bool", "int32", "real64" or "string"
    writable: bool
    channel: bool


AttributeType.kind.__doc__ = 'The C type: "bool", "int32", "real64" or "string"'
AttributeType.writable.__doc__ = "Whether the attribute can be set"
AttributeType.channel.__doc__ = "Whether the attribute belongs to one output (the channel name selects it)"


# Generated from idl/halvex.idl by idl/gen_idl.py: do not edit down to the end marker.
class Attribute(enum.IntEnum):
    """Every attribute ID, named as in halvx.h."""

    IVI_ATTR_RANGE_CHECK = 1050002
    IVI_ATTR_QUERY_INSTRUMENT_STATUS = 1050003
    IVI_ATTR_CACHE = 1050004
    IVI_ATTR_SIMULATE = 1050005
    IVI_ATTR_RECORD_COERCIONS = 1050006
    IVI_ATTR_DRIVER_SETUP = 1050007
    IVI_ATTR_INTERCHANGE_CHECK = 1050021
    IVI_ATTR_CHANNEL_COUNT = 1050203
    IVI_ATTR_SPECIFIC_DRIVER_PREFIX = 1050302
    IVI_ATTR_IO_RESOURCE_DESCRIPTOR = 1050304
    IVI_ATTR_LOGICAL_NAME = 1050305
    IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS = 1050327
    IVI_ATTR_GROUP_CAPABILITIES = 1050401
    IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION = 1050510
    IVI_ATTR_INSTRUMENT_MANUFACTURER = 1050511
    IVI_ATTR_INSTRUMENT_MODEL = 1050512
    IVI_ATTR_SPECIFIC_DRIVER_VENDOR = 1050513
    IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION = 1050514
    IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION = 1050515
    IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION = 1050516
    IVI_ATTR_SPECIFIC_DRIVER_REVISION = 1050551
    IVIDCPWR_ATTR_VOLTAGE_LEVEL = 1250001
    IVIDCPWR_ATTR_OVP_ENABLED = 1250002
    IVIDCPWR_ATTR_OVP_LIMIT = 1250003
    IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR = 1250004
    IVIDCPWR_ATTR_CURRENT_LIMIT = 1250005
    IVIDCPWR_ATTR_OUTPUT_ENABLED = 1250006
    IVIDCPWR_ATTR_TRIGGER_SOURCE = 1250101
    IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT = 1250102
    IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL = 1250103
    HALVX_ATTR_SYSTEM_IO_TIMEOUT = 1150001
    HALVX_ATTR_OUTPUT_CURRENT_LIMIT = 1150002
    HALVX_ATTR_OUTPUT_ENABLED = 1150003
    HALVX_ATTR_OUTPUT_OCP = 1150004
    HALVX_ATTR_OUTPUT_OVP = 1150005
    HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT = 1150006
    HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL = 1150007
    HALVX_ATTR_OUTPUT_TRIGGER_SOURCE = 1150008
    HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL = 1150009
    HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY = 1150010
    HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION = 1150011
    HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE = 1150012
    HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT = 1150013
    HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE = 1150014
    HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION = 1150015
    HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT = 1150016
    HALVX_ATTR_OUTPUT_PON_STATE = 1150017
    HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY = 1150018
    HALVX_ATTR_CONFIGURE_REMOTE_SENSING = 1150019
    HALVX_ATTR_CONFIGURE_ONE_CONTROL = 1150020
    HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY = 1150021
    HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY = 1150022
    HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY = 1150023
    HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY = 1150024
    HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED = 1150025
    HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC = 1150026
    HALVX_ATTR_STATUS_OPERATION_CONDITION = 1150027
    HALVX_ATTR_STATUS_OPERATION_EVENT = 1150028
    HALVX_ATTR_STATUS_OPERATION_ENABLE = 1150029
    HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION = 1150030
    HALVX_ATTR_STATUS_QUESTIONABLE_EVENT = 1150032
    HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE = 1150033
    HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE = 1150034
    HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT = 1150035
    HALVX_ATTR_STATUS_BYTE_CONDITION = 1150036
    HALVX_ATTR_STATUS_BYTE_ENABLE = 1150037
    HALVX_ATTR_EXTERNAL_CC_CONTROL = 1150038
    HALVX_ATTR_EXTERNAL_CV_CONTROL = 1150039
    HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION = 1150040


# The type, access and scope of every attribute.
ATTRIBUTE_TYPES: Dict[Attribute, AttributeType] = {
    Attribute.IVI_ATTR_RANGE_CHECK: AttributeType("bool", True, False),
    Attribute.IVI_ATTR_QUERY_INSTRUMENT_STATUS: AttributeType("bool", True, False),
    Attribute.IVI_ATTR_CACHE: AttributeType("bool", True, False),
    Attribute.IVI_ATTR_SIMULATE: AttributeType("bool", True, False),
    Attribute.IVI_ATTR_RECORD_COERCIONS: AttributeType("bool", True, False),
    Attribute.IVI_ATTR_DRIVER_SETUP: AttributeType("string", False, False),
    Attribute.IVI_ATTR_INTERCHANGE_CHECK: AttributeType("bool", True, False),
    Attribute.IVI_ATTR_CHANNEL_COUNT: AttributeType("int32", False, False),
    Attribute.IVI_ATTR_SPECIFIC_DRIVER_PREFIX: AttributeType("string", False, False),
    Attribute.IVI_ATTR_IO_RESOURCE_DESCRIPTOR: AttributeType("string", False, False),
    Attribute.IVI_ATTR_LOGICAL_NAME: AttributeType("string", False, False),
    Attribute.IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS: AttributeType("string", False, False),
    Attribute.IVI_ATTR_GROUP_CAPABILITIES: AttributeType("string", False, False),
    Attribute.IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION: AttributeType("string", False, False),
    Attribute.IVI_ATTR_INSTRUMENT_MANUFACTURER: AttributeType("string", False, False),
    Attribute.IVI_ATTR_INSTRUMENT_MODEL: AttributeType("string", False, False),
    Attribute.IVI_ATTR_SPECIFIC_DRIVER_VENDOR: AttributeType("string", False, False),
    Attribute.IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION: AttributeType("string", False, False),
    Attribute.IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION: AttributeType("int32", False, False),
    Attribute.IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION: AttributeType("int32", False, False),
    Attribute.IVI_ATTR_SPECIFIC_DRIVER_REVISION: AttributeType("string", False, False),
    Attribute.IVIDCPWR_ATTR_VOLTAGE_LEVEL: AttributeType("real64", True, True),
    Attribute.IVIDCPWR_ATTR_OVP_ENABLED: AttributeType("bool", True, True),
    Attribute.IVIDCPWR_ATTR_OVP_LIMIT: AttributeType("real64", True, True),
    Attribute.IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR: AttributeType("int32", True, True),
    Attribute.IVIDCPWR_ATTR_CURRENT_LIMIT: AttributeType("real64", True, True),
    Attribute.IVIDCPWR_ATTR_OUTPUT_ENABLED: AttributeType("bool", True, True),
    Attribute.IVIDCPWR_ATTR_TRIGGER_SOURCE: AttributeType("int32", True, True),
    Attribute.IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT: AttributeType("real64", True, True),
    Attribute.IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_SYSTEM_IO_TIMEOUT: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_OUTPUT_CURRENT_LIMIT: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_ENABLED: AttributeType("bool", True, True),
    Attribute.HALVX_ATTR_OUTPUT_OCP: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_OVP: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_TRIGGER_SOURCE: AttributeType("int32", True, True),
    Attribute.HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY: AttributeType("real64", True, True),
    Attribute.HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION: AttributeType("int32", False, True),
    Attribute.HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE: AttributeType("int32", True, True),
    Attribute.HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT: AttributeType("int32", False, True),
    Attribute.HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE: AttributeType("int32", True, True),
    Attribute.HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION: AttributeType("int32", False, True),
    Attribute.HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT: AttributeType("int32", False, True),
    Attribute.HALVX_ATTR_OUTPUT_PON_STATE: AttributeType("int32", True, True),
    Attribute.HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_CONFIGURE_REMOTE_SENSING: AttributeType("bool", True, False),
    Attribute.HALVX_ATTR_CONFIGURE_ONE_CONTROL: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED: AttributeType("bool", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_STATUS_OPERATION_CONDITION: AttributeType("int32", False, False),
    Attribute.HALVX_ATTR_STATUS_OPERATION_EVENT: AttributeType("int32", False, False),
    Attribute.HALVX_ATTR_STATUS_OPERATION_ENABLE: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION: AttributeType("int32", False, False),
    Attribute.HALVX_ATTR_STATUS_QUESTIONABLE_EVENT: AttributeType("int32", False, False),
    Attribute.HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT: AttributeType("int32", False, False),
    Attribute.HALVX_ATTR_STATUS_BYTE_CONDITION: AttributeType("int32", False, False),
    Attribute.HALVX_ATTR_STATUS_BYTE_ENABLE: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_CC_CONTROL: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_EXTERNAL_CV_CONTROL: AttributeType("int32", True, False),
    Attribute.HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION: AttributeType("bool", True, False),
}
# End of the lines generated from idl/halvex.idl.


# ---- Values of attributes and parameters ------------------------------------------------------


class CurrentLimitBehavior(enum.IntEnum):
    """What the output does at its current limit (IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR)."""

    REGULATE = 0
    TRIP = 1


class RangeType(enum.IntEnum):
    """Which quantity Output.configure_range selects a range for."""

    CURRENT = 0
    VOLTAGE = 1


class OutputState(enum.IntEnum):
    """The states Output.query_state asks about."""

    CONSTANT_VOLTAGE = 0
    CONSTANT_CURRENT = 1
    OVER_VOLTAGE = 2
    OVER_CURRENT = 3
    UNREGULATED = 4


class MeasurementType(enum.IntEnum):
    """What Output.measure measures."""

    CURRENT = 0
    VOLTAGE = 1


class TriggerSource(enum.IntEnum):
    """The class trigger sources (IVIDCPWR_ATTR_TRIGGER_SOURCE)."""

    IMMEDIATE = 0
    EXTERNAL = 1
    SOFTWARE = 2
    TTL0 = 3
    TTL1 = 4
    TTL2 = 5
    TTL3 = 6
    TTL4 = 7
    TTL5 = 8
    TTL6 = 9
    TTL7 = 10
    ECL0 = 11
    ECL1 = 12
    PXI_STAR = 13
    RTSI_0 = 14
    RTSI_1 = 15
    RTSI_2 = 16
    RTSI_3 = 17
    RTSI_4 = 18
    RTSI_5 = 19
    RTSI_6 = 20


class OutputTriggerSource(enum.IntEnum):
    """The instrument's own trigger sources (HALVX_ATTR_OUTPUT_TRIGGER_SOURCE)."""

    IMMEDIATE = 0
    SOFTWARE = 2


class PonState(enum.IntEnum):
    """The output state at power-on (HALVX_ATTR_OUTPUT_PON_STATE)."""

    SAFE = 0
    AUTO = 1
    FORCE = 2


class StartupPriority(enum.IntEnum):
    """Whether the output starts in constant voltage or constant current."""

    CV = 0
    CC = 1


class OneControl(enum.IntEnum):
    """Single, parallel or series operation of several units."""

    MASTER = 0
    PARALLEL = 1
    SERIES = 2


class StatusPolarity(enum.IntEnum):
    """Polarity of an external status output signal."""

    NEGATIVE = 0
    POSITIVE = 1


class ExternalLogic(enum.IntEnum):
    """Signal logic of the external output control."""

    LOW = 0
    HIGH = 1


class ExternalSource(enum.IntEnum):
    """What drives external CC or CV control."""

    NONE = 0
    VOLTAGE = 1
    RESISTANCE_P = 2
    RESISTANCE_N = 3

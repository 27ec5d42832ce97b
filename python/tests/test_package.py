"""The package against halvx.h (prototypes, codes, IDs, values), the library search and option strings."""
from __future__ import annotations

import re
import shutil
from pathlib import Path

import pytest

import halvx
from halvx import _library

from conftest import HEADER, VISA_STATUS_HEADER

C_TOKENS = {"ViSession": "session", "ViStatus": "status", "ViBoolean": "bool", "ViInt16": "i16", "ViInt32": "i32",
            "ViInt64": "i64", "ViUInt32": "u32", "ViReal64": "f64", "ViRsrc": "str", "ViConstString": "str",
            "ViAttr": "u32", "ViConstBuf": "bytes", "ViBuf": "buf"}


def header_text() -> str:
    return re.sub(r"/\*.*?\*/", "", HEADER.read_text(), flags=re.S)


def header_prototypes() -> dict:
    found = {}
    for name, params in re.findall(r"HALVX_EXPORT_C\s+ViStatus\s+(\w+)\s*\(([^)]*)\)", header_text()):
        tokens = []
        for param in params.split(","):
            ctype, star, _, array = re.match(r"\s*(\w+)\s*(\*?)\s*(\w+)\s*(\[\])?\s*$", param).groups()
            tokens.append("buf" if array else ("*" if star else "") + C_TOKENS[ctype])
        found[name] = " ".join(tokens)
    return found


def test_every_function_of_the_header_has_its_prototype() -> None:
    expected = header_prototypes()
    assert len(expected) == 127
    assert _library.PROTOTYPES == expected


def test_the_loaded_library_exports_every_function() -> None:
    library = halvx.load_library()
    for name in _library.PROTOTYPES:
        assert callable(getattr(library, name[len("halvx_"):]))


def test_status_codes_match_the_header() -> None:
    # halvx.h's, and extensions.h's own (the safety envelope's).
    extensions = HEADER.parent / "halvx" / "extensions.h"
    defines = dict(re.findall(r"#define HALVX_((?:ERROR|WARN)_\w+) \(\(ViStatus\)(0x[0-9A-F]+)u?\)",
                              HEADER.read_text() + extensions.read_text()))
    assert {s.name for s in halvx.Status if s.name != "SUCCESS"} == set(defines)
    for name, value in defines.items():
        assert halvx.Status[name] & 0xFFFFFFFF == int(value, 16)
    # Every error code has its class; the VISA layer's only where a kind or a precise catch needs one.
    assert {s for s in halvx.Status if s < 0} <= set(halvx.ERROR_CLASSES)
    assert set(halvx.ERROR_CLASSES) <= {s for s in halvx.Status if s < 0} | set(halvx.VisaStatus)


def test_visa_status_codes_match_the_visa_layer_and_the_header() -> None:
    errors = dict(re.findall(r"inline constexpr HRESULT (VI_ERROR_\w+) = MakeHResult\((0x[0-9A-F]+)u\);",
                             VISA_STATUS_HEADER.read_text()))
    assert {s.name for s in halvx.VisaStatus} == set(errors)
    for name, value in errors.items():
        assert halvx.VisaStatus[name] & 0xFFFFFFFF == int(value, 16)
    # halvx.h names the ones C programs meet most, as HALVX_VISA_ERROR_*.
    public = re.findall(r"#define HALVX_VISA_(ERROR_\w+) \(\(ViStatus\)(0x[0-9A-F]+)u?\)", HEADER.read_text())
    assert public
    for name, value in public:
        assert halvx.VisaStatus["VI_" + name] & 0xFFFFFFFF == int(value, 16)


def test_attribute_ids_and_types_match_the_header() -> None:
    kinds = {"ViBoolean": "bool", "ViInt32": "int32", "ViReal64": "real64", "ViString": "string"}
    rows = re.findall(r"#define ((?:IVI|IVIDCPWR|HALVX)_ATTR_\w+) (\d+)u\s+/\* (\w+), (RW|R)(.*?)\*/",
                      HEADER.read_text())
    assert len(rows) == len(halvx.Attribute) == len(halvx.ATTRIBUTE_TYPES)
    for name, value, ctype, access, rest in rows:
        attribute = halvx.Attribute[name]
        assert attribute == int(value)
        assert halvx.ATTRIBUTE_TYPES[attribute] == (kinds[ctype], access == "RW", "channel" in rest)


@pytest.mark.parametrize("enum, prefix", [
    (halvx.CurrentLimitBehavior, "IVIDCPWR_VAL_CURRENT_"),
    (halvx.RangeType, "IVIDCPWR_VAL_RANGE_"),
    (halvx.OutputState, "IVIDCPWR_VAL_OUTPUT_"),
    (halvx.MeasurementType, "IVIDCPWR_VAL_MEASURE_"),
    (halvx.PonState, "HALVX_VAL_PON_STATE_"),
    (halvx.StartupPriority, "HALVX_VAL_STARTUP_PRIORITY_"),
    (halvx.OneControl, "HALVX_VAL_ONE_CONTROL_"),
    (halvx.StatusPolarity, "HALVX_VAL_STATUS_LEVEL_POLARITY_"),
    (halvx.ExternalLogic, "HALVX_VAL_EXTERNAL_LOGIC_"),
    (halvx.ExternalSource, "HALVX_VAL_EXTERNAL_SOURCE_"),
])
def test_value_enumerations_match_the_header(enum, prefix) -> None:
    defines = {name: int(value) for name, value in re.findall(rf"#define {prefix}(\w+) (\d+)", HEADER.read_text())}
    assert {member.name: int(member) for member in enum} == defines


def test_trigger_sources_match_the_header() -> None:
    text = HEADER.read_text()
    defines = {name: int(value) for name, value in re.findall(r"#define IVIDCPWR_VAL_TRIG_(\w+) (\d+)", text)}
    defines["SOFTWARE"] = int(re.search(r"#define IVIDCPWR_VAL_SOFTWARE_TRIG (\d+)", text).group(1))
    assert {m.name: int(m) for m in halvx.TriggerSource} == defines
    assert int(halvx.OutputTriggerSource.SOFTWARE) == 2 and int(halvx.OutputTriggerSource.IMMEDIATE) == 0


def test_halvx_library_wins(monkeypatch, tmp_path) -> None:
    monkeypatch.setenv("HALVX_LIBRARY", "/nowhere/libhalvx.so")
    assert _library.candidate_paths() == ["/nowhere/libhalvx.so"]
    with pytest.raises(halvx.LibraryNotFoundError, match="HALVX_LIBRARY"):
        halvx.load_library(_library.candidate_paths())


@pytest.mark.parametrize("layout", ["lib/python3/dist-packages/halvx", "lib/python3.11/dist-packages/halvx"])
def test_the_library_next_to_the_installed_package_is_found(monkeypatch, tmp_path, layout) -> None:
    monkeypatch.delenv("HALVX_LIBRARY", raising=False)
    package = tmp_path / layout
    package.mkdir(parents=True)
    library = Path(halvx.load_library().path)
    shutil.copy(library, tmp_path / "lib" / "libhalvx.so.1")
    paths = _library.candidate_paths(package)
    assert paths[0] == str(tmp_path / "lib" / "libhalvx.so.1")
    assert paths[-2:] == ["libhalvx.so.1", "libhalvx.so"]  # then the system loader
    assert halvx.load_library(paths[:1]).path == paths[0]


@pytest.mark.parametrize("kwargs, expected", [
    ({}, ""),
    ({"simulate": True}, "Simulate=true"),
    ({"simulate": False, "cache": True, "range_check": False, "query_instrument_status": True,
      "record_coercions": True, "interchange_check": False},
     "Simulate=false, Cache=true, RangeCheck=false, QueryInstrStatus=true, RecordCoercions=true, "
     "InterchangeCheck=false"),
    ({"simulate": True, "driver_setup": "Model=HLX-150"}, "Simulate=true, DriverSetup=Model=HLX-150"),
    ({"driver_setup": {"Model": "HLX-140", "Trace": True}}, "DriverSetup=Model=HLX-140, Trace=true"),
    ({"options": {"Cache": False}, "simulate": True}, "Simulate=true, Cache=false"),
    ({"options": "RangeCheck=0", "driver_setup": {"Model": "HLX-110"}}, "RangeCheck=0, DriverSetup=Model=HLX-110"),
    # The time-out in milliseconds, a fraction rounded up, at the end of DriverSetup.
    ({"timeout": 1500}, "DriverSetup=IoTimeout=1500"),
    ({"timeout": 0.2, "driver_setup": "Model=HLX-150"}, "DriverSetup=Model=HLX-150, IoTimeout=1"),
    ({"timeout": 249.5, "simulate": True, "driver_setup": {"Model": "HLX-140"}},
     "Simulate=true, DriverSetup=Model=HLX-140, IoTimeout=250"),
    ({"timeout": 2 ** 31 - 1, "driver_setup": ""}, "DriverSetup=IoTimeout=2147483647"),
])
def test_option_strings(kwargs, expected) -> None:
    options = kwargs.pop("options", None)
    setup = kwargs.pop("driver_setup", None)
    assert halvx.build_option_string(options, setup, **kwargs) == expected


@pytest.mark.parametrize("options, setup, error", [
    ({"Cache": "a,b"}, None, ValueError),
    ({"a=b": 1}, None, ValueError),
    (None, {"Model": ""}, ValueError),
    ("Simulate=true, DriverSetup=Model=HLX-150", None, ValueError),
])
def test_option_strings_refuse_what_would_be_misread(options, setup, error) -> None:
    with pytest.raises(error):
        halvx.build_option_string(options, setup)


def test_unknown_keyword_is_a_type_error() -> None:
    with pytest.raises(TypeError):
        halvx.Driver("x", simulate=True, simulation=True)  # type: ignore[call-arg]


def test_error_classes_carry_their_code() -> None:
    assert issubclass(halvx.IoTimeoutError, halvx.HalvexError)
    assert halvx.IoTimeoutError.status_code == halvx.Status.ERROR_IO_TIMEOUT
    error = halvx.error_for(halvx.Status.ERROR_INVALID_VALUE, "Bad value.", "halvx_SetOvp")
    assert type(error) is halvx.InvalidValueError and error.status == halvx.Status.ERROR_INVALID_VALUE
    assert str(error) == "halvx_SetOvp: Bad value. [status 0xBFFA0010]"
    unknown = halvx.error_for(-5, "x")
    assert type(unknown) is halvx.HalvexError and unknown.status_name == ""

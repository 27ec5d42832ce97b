"""The public API for people and type checkers: misspelt attributes raise AttributeError on every
object of the package, every public member has a docstring, and mypy --strict finds the package
clean and a caller's typo wrong."""
from __future__ import annotations

import importlib.util
import inspect
import os
import subprocess
import sys
from pathlib import Path
from typing import Any, Dict, Iterator, List

import pytest

import halvx
from halvx import driver, errors

from conftest import SIMULATED_RESOURCE

PACKAGE_DIR = Path(halvx.__file__).resolve().parent


def reachable_objects(drv: halvx.Driver) -> Dict[type, Any]:
    """One object of each class reachable from a Driver through its properties (bounded by class)."""
    found: Dict[type, Any] = {}
    pending: List[Any] = [drv, drv.library]
    while pending:
        obj = pending.pop()
        if type(obj) in found:
            continue
        found[type(obj)] = obj
        for name, member in inspect.getmembers(type(obj)):
            if name.startswith("_") or not isinstance(member, property):
                continue
            try:
                value = getattr(obj, name)
            except (halvx.HalvexError, AttributeError):
                continue  # goes to the instrument, or a register part this one lacks
            if type(value).__module__.startswith("halvx."):
                pending.append(value)
    return found


def test_every_part_refuses_names_it_does_not_define(drv) -> None:
    found = reachable_objects(drv)
    parts = {cls for name in driver.__all__ if inspect.isclass(cls := getattr(driver, name))
             and not issubclass(cls, tuple)}  # the named tuples are immutable already
    assert len(parts) > 15
    assert parts <= set(found), f"not reached: {parts - set(found)}"  # the walk saw every class
    drv.clear_error()  # the walk read properties that simulation refuses
    for cls, obj in found.items():
        if isinstance(obj, tuple) or isinstance(obj, halvx.Library):
            continue
        assert not hasattr(obj, "__dict__"), f"{cls.__name__} can store any name"
        for action in (lambda: setattr(obj, "voltagee", 7), lambda: obj.voltagee):
            with pytest.raises(AttributeError, match=rf"^'?{cls.__name__}'? (object )?has no attribute 'voltagee'"):
                action()
    library = found[halvx.Library]
    with pytest.raises(AttributeError, match="no attribute 'clsoe'"):
        library.clsoe = lambda handle: 0
    with pytest.raises(AttributeError):
        library.path = "/elsewhere"
    assert drv.last_error() == (0, "")  # refused in Python: nothing reached the library


# Typos a PyVISA user makes.
TYPOS = [
    ("output", "voltage"),
    ("output", "current"),
    ("output", "enable"),
    ("output.protection", "ovp_limt"),
    ("system", "io_timout"),
    ("dcpwr.output", "voltage_levle"),
    ("operation", "query_instr_status"),
    ("", "timout"),
]


@pytest.mark.parametrize("path, typo", TYPOS, ids=[f"{p or 'driver'}.{t}" for p, t in TYPOS])
def test_a_typo_raises_on_set_and_get(drv, path, typo) -> None:
    owner: Any = drv
    for part in filter(None, path.split(".")):
        owner = getattr(owner, part)
    with pytest.raises(AttributeError, match=f"has no attribute '{typo}'"):
        setattr(owner, typo, 7)
    with pytest.raises(AttributeError, match=f"has no attribute '{typo}'"):
        getattr(owner, typo)
    assert drv.last_error() == (0, "")


def test_the_driver_names_the_attribute_meant(drv) -> None:
    for typo, meant in (("timout", "timeout"), ("ouptut", "output"), ("optionstring", "option_string")):
        with pytest.raises(AttributeError, match=f"^Driver has no attribute '{typo}' \\(did you mean '{meant}'"):
            setattr(drv, typo, 1)


def test_read_only_properties_keep_their_own_message(drv) -> None:
    for owner, name in ((drv.identity, "vendor"), (drv, "resource"), (drv.output, "name")):
        with pytest.raises(AttributeError) as caught:
            setattr(owner, name, "x")
        assert "did you mean" not in str(caught.value)


def public_members() -> Iterator[tuple]:
    """(qualified name, object) of every public name of the package and of the members its classes
    define themselves (inherited ones are their base's)."""
    for name in halvx.__all__:
        obj = getattr(halvx, name)
        if inspect.isclass(obj):
            yield name, obj
            for member_name, member in vars(obj).items():
                if not member_name.startswith("_") and hasattr(member, "__get__") and not isinstance(member, obj):
                    yield f"{name}.{member_name}", member
        elif callable(obj):
            yield name, obj


def test_every_public_member_has_a_docstring() -> None:
    members = list(public_members())
    assert len(members) > 150  # the walk found the API, not an empty list
    missing = []
    for name, obj in members:
        doc = obj.__dict__.get("__doc__") if inspect.isclass(obj) else getattr(obj, "__doc__", None)
        if not doc or not doc.strip() or doc.startswith("Alias for field number"):
            missing.append(name)
    assert missing == []


def test_the_package_exports_what_its_modules_export() -> None:
    # __all__ is written out for type checkers: it must not fall behind the modules.
    assert set(driver.__all__) | set(errors.__all__) <= set(halvx.__all__)
    assert len(halvx.__all__) == len(set(halvx.__all__))
    assert all(hasattr(halvx, name) for name in halvx.__all__)


# ---- mypy --strict ------------------------------------------------------------------------------

CALLER = '''
import halvx

def set_up(drv: halvx.Driver) -> float:
    drv.output.voltage_level = 12.5
    drv.output.enabled = True
    drv.timeout = 1500
    drv.output.trigger_source = halvx.OutputTriggerSource.SOFTWARE
    try:
        drv.output.current_limit = 1.0
    except halvx.InstrumentStatusError as error:
        print(error.instrument_errors[0].code, error.instrument_errors[0].message)
    report = drv.run_sequence([(1.0, 0.5, 2.0), halvx.Step(2.0, 0.5, 1.0, ramp=4.0)], repeat=2)
    return drv.output.measure("voltage") + drv.output.measure_all().current + report.end_drift
'''

CALLER_WITH_TYPOS = '''
import halvx

def set_up(drv: halvx.Driver) -> None:
    drv.output.voltage = 7
    drv.output.enabled = "yes"
    print(drv.output.curent_limit)
'''


@pytest.fixture(scope="module")
def mypy(tmp_path_factory):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed (Debian: python3-mypy)")
    cache = tmp_path_factory.mktemp("mypy-cache")
    # The interpreter runs mypy's compiled modules: no sanitizer runtime for it.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    env["MYPYPATH"] = str(PACKAGE_DIR.parent)

    def run(*args: str) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                               "--cache-dir", str(cache), *args],
                              env=env, capture_output=True, text=True, timeout=300)
    return run


def test_mypy_strict_finds_the_package_and_a_caller_clean(mypy, tmp_path) -> None:
    caller = tmp_path / "caller.py"
    caller.write_text(CALLER)
    result = mypy(str(PACKAGE_DIR), str(caller))
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_strict_reports_a_callers_typos(mypy, tmp_path) -> None:
    caller = tmp_path / "caller.py"
    caller.write_text(CALLER_WITH_TYPOS)
    result = mypy(str(caller))
    assert result.returncode == 1, result.stdout + result.stderr
    assert '"Output" has no attribute "voltage"' in result.stdout
    assert 'Incompatible types in assignment (expression has type "str", variable has type "bool")' in result.stdout
    assert '"Output" has no attribute "curent_limit"; maybe "current_limit"?' in result.stdout

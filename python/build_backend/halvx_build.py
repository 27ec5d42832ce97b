"""The halvx package's own PEP 517 build backend: wheels, sdists and editable installs from
pyproject.toml with the standard library alone, so `pip install --no-index ./python` needs nothing
from a package index (no setuptools, no wheel).

It knows what this project uses and refuses the rest: static [project] metadata, a readme file,
and the pure-Python packages named in [tool.halvx-build] packages.
"""
from __future__ import annotations

import base64
import csv
import gzip
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile
from pathlib import Path
from typing import Dict, Iterable, List, Optional, Tuple

try:
    import tomllib
except ModuleNotFoundError:  # Python before 3.11
    try:
        import tomli as tomllib  # type: ignore[no-redef]
    except ModuleNotFoundError:
        tomllib = None  # type: ignore[assignment]

ROOT = Path(__file__).resolve().parent.parent
GENERATOR = "halvx_build 1.0"
WHEEL_TAG = "py3-none-any"
# Files of the source tree that an sdist carries besides the packages (relative to ROOT).
SDIST_EXTRA = ("pyproject.toml", "build_backend", "tests")
# Never packaged: interpreter caches and editor leftovers.
SKIPPED_PARTS = {"__pycache__", ".pytest_cache", ".mypy_cache"}
SKIPPED_SUFFIXES = (".pyc", ".pyo", "~", ".swp")
# Metadata fields of [project] this backend writes; anything else in [project] is refused.
KNOWN_FIELDS = {"name", "version", "description", "readme", "requires-python", "license", "classifiers",
                "dependencies"}


class BuildError(Exception):
    """pyproject.toml asks for something this backend does not do, or a file is missing."""


# ------------------------------------------------------------------------------------------------
# Configuration


class Project:
    """The static metadata and the package list read from pyproject.toml."""

    def __init__(self, root: Path = ROOT) -> None:
        self.root = root
        if tomllib is None:
            raise BuildError("building halvx needs Python 3.11 or later (tomllib), or the tomli module")
        try:
            with open(root / "pyproject.toml", "rb") as f:
                data = tomllib.load(f)
        except (OSError, tomllib.TOMLDecodeError) as e:
            raise BuildError(f"cannot read {root / 'pyproject.toml'}: {e}") from e
        project = data.get("project")
        if not isinstance(project, dict):
            raise BuildError("pyproject.toml has no [project] table")
        if project.get("dynamic"):
            raise BuildError(f"dynamic metadata is not supported: {project['dynamic']}")
        unknown = sorted(set(project) - KNOWN_FIELDS)
        if unknown:
            raise BuildError(f"[project] fields this backend does not write: {', '.join(unknown)}")
        for field in ("name", "version"):
            if not isinstance(project.get(field), str) or not project[field]:
                raise BuildError(f"[project] {field} must be a non-empty string")
        if not re.fullmatch(r"[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?", project["name"]):
            raise BuildError(f"[project] name is not a valid distribution name: {project['name']!r}")
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)*([a-z0-9.+-]*)", project["version"]):
            raise BuildError(f"[project] version is not a version: {project['version']!r}")
        self.project = project
        self.name = project["name"]
        self.version = project["version"]
        tool = data.get("tool", {}).get("halvx-build", {})
        packages = tool.get("packages")
        if not isinstance(packages, list) or not packages or not all(isinstance(p, str) for p in packages):
            raise BuildError("[tool.halvx-build] packages must list the package folders")
        for package in packages:
            if not (root / package / "__init__.py").is_file():
                raise BuildError(f"package {package!r} has no {package}/__init__.py")
        self.packages: List[str] = packages

    @property
    def dist_name(self) -> str:
        """The name as it appears in file names (runs of -_. become one underscore)."""
        return re.sub(r"[-_.]+", "_", self.name).lower()

    @property
    def dist_info(self) -> str:
        return f"{self.dist_name}-{self.version}.dist-info"

    def package_files(self) -> List[Tuple[str, Path]]:
        """(path in the archive, file) of every file of the packages, sorted."""
        return sorted(_walk(self.root, self.packages))

    def metadata(self) -> str:
        """The core metadata (METADATA / PKG-INFO), version 2.1."""
        p = self.project
        lines = ["Metadata-Version: 2.1", f"Name: {self.name}", f"Version: {self.version}"]
        if p.get("description"):
            lines.append(f"Summary: {_one_line(p['description'])}")
        if p.get("requires-python"):
            lines.append(f"Requires-Python: {p['requires-python']}")
        license_ = p.get("license")
        if isinstance(license_, dict) and license_.get("text"):
            lines.append(f"License: {_one_line(license_['text'])}")
        elif license_ is not None and not isinstance(license_, dict):
            lines.append(f"License: {_one_line(str(license_))}")
        for classifier in p.get("classifiers", []):
            lines.append(f"Classifier: {classifier}")
        for requirement in p.get("dependencies", []):
            lines.append(f"Requires-Dist: {requirement}")
        body = ""
        readme = p.get("readme")
        if readme is not None:
            path, content_type = _readme(readme)
            try:
                body = (self.root / path).read_text(encoding="utf-8")
            except OSError as e:
                raise BuildError(f"cannot read the readme {path}: {e}") from e
            lines.append(f"Description-Content-Type: {content_type}")
        return "\n".join(lines) + "\n\n" + body

    def readme_path(self) -> Optional[str]:
        readme = self.project.get("readme")
        return _readme(readme)[0] if readme is not None else None


def _one_line(text: str) -> str:
    return " ".join(text.split())


def _readme(readme: object) -> Tuple[str, str]:
    if isinstance(readme, str):
        path, content_type = readme, None
    elif isinstance(readme, dict) and isinstance(readme.get("file"), str):
        path, content_type = readme["file"], readme.get("content-type")
    else:
        raise BuildError("[project] readme must name a file")
    if content_type is None:
        suffix = Path(path).suffix.lower()
        content_type = {".md": "text/markdown", ".rst": "text/x-rst"}.get(suffix, "text/plain")
    return path, content_type


def _skipped(path: Path) -> bool:
    return any(part in SKIPPED_PARTS for part in path.parts) or path.name.endswith(SKIPPED_SUFFIXES)


def _walk(root: Path, entries: Iterable[str]) -> Iterable[Tuple[str, Path]]:
    """(archive path, file) of the named files and of every file below the named folders."""
    for entry in entries:
        top = root / entry
        if top.is_file():
            yield entry, top
            continue
        for folder, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_PARTS)
            for name in sorted(files):
                path = Path(folder) / name
                if not _skipped(path.relative_to(root)):
                    yield path.relative_to(root).as_posix(), path


# ------------------------------------------------------------------------------------------------
# Archives


def _timestamp() -> int:
    """SOURCE_DATE_EPOCH when set (reproducible builds), else the zip format's earliest date."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value:
        try:
            return max(int(value), 315532800)
        except ValueError:
            raise BuildError(f"SOURCE_DATE_EPOCH is not a number: {value!r}") from None
    return 315532800  # 1980-01-01, the zip format's first date


def _record_hash(data: bytes) -> str:
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class _Wheel:
    """A wheel being written: its files in order, then RECORD last."""

    def __init__(self, path: Path, dist_info: str) -> None:
        self.path = path
        self.dist_info = dist_info
        self.records: List[Tuple[str, str, str]] = []
        self.date = time.gmtime(_timestamp())[:6]
        self.zip = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED)

    def add(self, name: str, data: bytes) -> None:
        info = zipfile.ZipInfo(name, date_time=self.date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        self.zip.writestr(info, data)
        self.records.append((name, _record_hash(data), str(len(data))))

    def close(self) -> None:
        out = io.StringIO()
        writer = csv.writer(out, lineterminator="\n")
        writer.writerows(self.records)
        writer.writerow((f"{self.dist_info}/RECORD", "", ""))
        info = zipfile.ZipInfo(f"{self.dist_info}/RECORD", date_time=self.date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        self.zip.writestr(info, out.getvalue().encode("utf-8"))
        self.zip.close()


def _dist_info_files(project: Project) -> Dict[str, bytes]:
    wheel = f"Wheel-Version: 1.0\nGenerator: {GENERATOR}\nRoot-Is-Purelib: true\nTag: {WHEEL_TAG}\n"
    top_level = "".join(sorted(f"{p.split('/')[0]}\n" for p in project.packages))
    return {
        "METADATA": project.metadata().encode("utf-8"),
        "WHEEL": wheel.encode("ascii"),
        "top_level.txt": top_level.encode("utf-8"),
    }


def _write_wheel(project: Project, wheel_directory: str, contents: List[Tuple[str, bytes]]) -> str:
    name = f"{project.dist_name}-{project.version}-{WHEEL_TAG}.whl"
    target = Path(wheel_directory) / name
    partial = target.with_name(name + ".part")
    try:
        wheel = _Wheel(partial, project.dist_info)
        for arcname, data in contents:
            wheel.add(arcname, data)
        for file_name, data in _dist_info_files(project).items():
            wheel.add(f"{project.dist_info}/{file_name}", data)
        wheel.close()
        os.replace(partial, target)
    finally:
        if partial.exists():
            partial.unlink()
    return name


# ------------------------------------------------------------------------------------------------
# PEP 517 / PEP 660 hooks


def get_requires_for_build_wheel(config_settings=None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings=None) -> List[str]:
    return []


def get_requires_for_build_editable(config_settings=None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings=None) -> str:
    project = Project()
    folder = Path(metadata_directory) / project.dist_info
    folder.mkdir(parents=True, exist_ok=True)
    for file_name, data in _dist_info_files(project).items():
        (folder / file_name).write_bytes(data)
    return project.dist_info


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory: str, config_settings=None, metadata_directory=None) -> str:
    project = Project()
    contents = [(arcname, path.read_bytes()) for arcname, path in project.package_files()]
    return _write_wheel(project, wheel_directory, contents)


def build_editable(wheel_directory: str, config_settings=None, metadata_directory=None) -> str:
    """A wheel whose only content is a .pth file naming the source folder."""
    project = Project()
    pth = f"{project.root}\n".encode("utf-8")
    return _write_wheel(project, wheel_directory, [(f"__editable__.{project.dist_name}.pth", pth)])


def build_sdist(sdist_directory: str, config_settings=None) -> str:
    project = Project()
    base = f"{project.dist_name}-{project.version}"
    name = f"{base}.tar.gz"
    entries = list(project.packages) + list(SDIST_EXTRA)
    readme = project.readme_path()
    if readme:
        entries.append(readme)
    files = sorted(set(_walk(project.root, [e for e in entries if (project.root / e).exists()])))
    mtime = _timestamp()
    target = Path(sdist_directory) / name
    partial = target.with_name(name + ".part")

    def add(tar: tarfile.TarFile, arcname: str, data: bytes) -> None:
        info = tarfile.TarInfo(f"{base}/{arcname}")
        info.size, info.mtime, info.mode = len(data), mtime, 0o644
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        tar.addfile(info, io.BytesIO(data))

    try:
        with open(partial, "wb") as raw, \
                gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=mtime) as gz, \
                tarfile.open(fileobj=gz, mode="w", format=tarfile.PAX_FORMAT) as tar:
            for arcname, path in files:
                add(tar, arcname, path.read_bytes())
            add(tar, "PKG-INFO", project.metadata().encode("utf-8"))
        os.replace(partial, target)
    finally:
        if partial.exists():
            partial.unlink()
    return name

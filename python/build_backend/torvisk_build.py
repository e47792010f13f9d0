"""The build backend of the torvisk package (pyproject.toml names it): `pip install .` builds
the Python module with the project's own CMake build and installs it as a wheel.

Debian ships no backend that drives CMake, so this one is in the tree and uses nothing but
the standard library, cmake and the compilers (`pip install --no-build-isolation
--no-index .` then needs nothing from a registry).

The build folder: the config setting build-dir (`pip install --config-settings
build-dir=DIR ...`), else $TORVISK_BUILD_DIR, else build/pip in the source tree. A folder
that CMake has configured already is built as it is (so a tree's own build, `build/`, can
be reused, whatever source it was configured from); any other is configured first, with the
tests left out. Only the module's target and what it needs are built.
"""
from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tomllib
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
NAME = "torvisk"
# The package's own files, which the build copies beside the compiled module.
PACKAGE_FILES = sorted(p.name for p in (SOURCE / "python" / NAME).iterdir() if p.is_file())


def _say(text: str) -> None:
    print(f"torvisk build: {text}", file=sys.stderr, flush=True)


def _project() -> dict:
    with open(SOURCE / "pyproject.toml", "rb") as f:
        return tomllib.load(f)["project"]


def _version() -> str:
    """The project's version, as CMakeLists.txt gives it to the program and the module."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(\w+ VERSION ([0-9.]+)", text, re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project VERSION")
    return found.group(1)


def _metadata() -> str:
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {NAME}", f"Version: {_version()}",
             f"Summary: {project['description']}", f"Requires-Python: {project['requires-python']}"]
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    if "license" in project:
        lines.append(f"License: {project['license']['text']}")
    return "\n".join(lines) + "\n"


def _tag() -> str:
    """This interpreter's wheel tag: the compiled module is for it alone."""
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    abi = python + sys.abiflags
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{python}-{abi}-{platform}"


def _dist_info() -> str:
    return f"{NAME}-{_version()}.dist-info"


def _build_dir(config_settings: dict | None) -> Path:
    given = (config_settings or {}).get("build-dir") or os.environ.get("TORVISK_BUILD_DIR")
    return Path(given).resolve() if given else SOURCE / "build" / "pip"


def _cores() -> int:
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _cmake_build(build: Path) -> Path:
    """Builds the module in build (configured first if it is not); the package folder."""
    cache = build / "CMakeCache.txt"
    if cache.exists():
        home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(), re.M)
        if home and Path(home.group(1)).resolve() != SOURCE:
            _say(f"building in {build}, configured from {home.group(1)}")
    else:
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        _say(f"configuring {build}")
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "torvisk_python", "-j", str(_cores())], check=True)
    return build / "python" / NAME


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


# ------------------------------------------------------------ PEP 517 hooks

def get_requires_for_build_wheel(config_settings: dict | None = None) -> list[str]:
    return []


def get_requires_for_build_sdist(config_settings: dict | None = None) -> list[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: dict | None = None) -> str:
    folder = Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata())
    return folder.name


def build_wheel(wheel_directory: str, config_settings: dict | None = None,
                metadata_directory: str | None = None) -> str:
    package = _cmake_build(_build_dir(config_settings))
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    compiled = package / f"_{NAME}{suffix}"
    if not compiled.exists():
        found = sorted(p.name for p in package.glob(f"_{NAME}*.so"))
        raise RuntimeError(f"{package} holds no module for this Python ({compiled.name}): {found or 'none'}; the "
                           f"build was configured for another interpreter")
    files = {f"{NAME}/{name}": (package / name).read_bytes() for name in PACKAGE_FILES}
    files[f"{NAME}/{compiled.name}"] = compiled.read_bytes()
    info = _dist_info()
    tag = _tag()
    files[f"{info}/METADATA"] = _metadata().encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: torvisk_build\nRoot-Is-Purelib: false\n"
                              f"Tag: {tag}\n").encode()
    files[f"{info}/top_level.txt"] = f"{NAME}\n".encode()
    record = [_record_line(name, data) for name, data in files.items()] + [f"{info}/RECORD,,"]
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    wheel = f"{NAME}-{_version()}-{tag}.whl"
    partial = Path(wheel_directory) / (wheel + ".part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    partial.replace(Path(wheel_directory) / wheel)
    return wheel


def _source_files() -> list[str]:
    """The tree's tracked files (git's list; outside a checkout, every file but the build
    folders', as .gitignore leaves them out)."""
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], capture_output=True)
    if listed.returncode == 0:
        return [n for n in listed.stdout.decode("utf-8", "surrogateescape").split("\0") if n]
    names = []
    for folder, subfolders, files in os.walk(SOURCE):
        top = Path(folder) == SOURCE
        subfolders[:] = [d for d in subfolders if d not in (".git", "node_modules") and not (top and d.startswith("build"))]
        names += [str(Path(folder, f).relative_to(SOURCE)) for f in files]
    return sorted(names)


def build_sdist(sdist_directory: str, config_settings: dict | None = None) -> str:
    """The tracked files of the source tree, with PKG-INFO."""
    names = [n for n in _source_files() if (SOURCE / n).is_file()]
    top = f"{NAME}-{_version()}"
    sdist = f"{top}.tar.gz"
    partial = Path(sdist_directory) / (sdist + ".part")
    with tarfile.open(partial, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for name in names:
            tar.add(SOURCE / name, arcname=f"{top}/{name}", recursive=False)
        info = tarfile.TarInfo(f"{top}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    partial.replace(Path(sdist_directory) / sdist)
    return sdist

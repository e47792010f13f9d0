"""The package as a user installs it: a clean copy of the tree through pip into a fresh venv of
Debian's Python (python3-venv), with the system's NumPy, and by cmake --install.

pip builds with the tree's own build folder (TORVISK_BUILD_DIR, the config setting build-dir),
so the copy's backend, metadata and package files are what is tested, not a second compile of
the whole project (minutes on CI's two cores; docs/python.md gives the figure)."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import run

SOURCE = Path(os.environ.get("TORVISK_SOURCE_DIR", Path(__file__).resolve().parents[3]))
BUILD = Path(os.environ.get("TORVISK_BUILD_DIR", SOURCE / "build"))
PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable

# What the installed module must say: the command's own numbers.
CHECK = "import torvisk; r = torvisk.Rope(0.5, strands=3); print(torvisk.__file__); print(repr(r.R1))"


def clean_env():
    """The environment without the tree's module on the path."""
    return {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")} | {
        "PIP_NO_CACHE_DIR": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1", "PIP_CONFIG_FILE": os.devnull}


def sh(*args, cwd, check=True):
    done = subprocess.run([str(a) for a in args], cwd=cwd, env=clean_env(), capture_output=True, text=True,
                          timeout=1200)
    if check:
        assert done.returncode == 0, f"{args}: {done.stdout[-2000:]}{done.stderr[-3000:]}"
    return done


def source_files():
    """The tree's tracked and new files (git's list; in a copy that is no checkout, every file
    but the build folders', as .gitignore leaves them out)."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True)
    if listed.returncode == 0:
        return [os.fsdecode(n) for n in listed.stdout.split(b"\0") if n]
    names = []
    for folder, subfolders, files in os.walk(SOURCE):
        top = Path(folder) == SOURCE
        subfolders[:] = [d for d in subfolders if d not in (".git", "node_modules") and not (top and d.startswith("build"))]
        names += [str(Path(folder, f).relative_to(SOURCE)) for f in files]
    return names


def clean_copy(to):
    """The tree as a fresh clone of this work would hold it."""
    for name in source_files():
        source = SOURCE / name
        if source.is_file():
            (to / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, to / name)
    return to


@pytest.fixture(scope="module")
def copy(tmp_path_factory):
    return clean_copy(tmp_path_factory.mktemp("clone"))


def venv(folder, system_site):
    sh(PYTHON, "-m", "venv", *(["--system-site-packages"] if system_site else []), folder, cwd=folder.parent)
    return folder / "bin" / "python"


def test_pip_installs_a_working_module_into_a_venv(copy, tmp_path):
    python = venv(tmp_path / "venv", system_site=True)
    sh(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--config-settings",
       f"build-dir={BUILD}", copy, cwd=tmp_path)
    out = sh(python, "-c", CHECK, cwd=tmp_path).stdout.split("\n")
    assert Path(out[0]).is_relative_to(tmp_path / "venv"), out[0]
    head, row = run("params", "--strands", "3", "0.5").stdout.split()
    assert float(out[1]) == float(dict(zip(head.split(","), row.split(",")))["R1"])
    meta = sh(python, "-c", "import importlib.metadata as m; print(m.version('torvisk'), m.requires('torvisk'))",
              cwd=tmp_path).stdout.split(maxsplit=1)
    assert meta == [run("--version").stdout.split()[1], "['numpy']\n"]
    # Every file of the package went in, stub and marker included.
    installed = {p.name for p in Path(out[0]).parent.iterdir()}
    assert {p.name for p in (SOURCE / "python/torvisk").iterdir()} <= installed
    sh(python, "-m", "pip", "uninstall", "--yes", "torvisk", cwd=tmp_path)
    assert sh(python, "-c", "import torvisk", cwd=tmp_path, check=False).returncode != 0


def test_numpy_is_declared_so_pip_wants_it(copy, tmp_path):
    # A venv that does not see the system's packages has no NumPy, and none to be had offline.
    python = venv(tmp_path / "bare", system_site=False)
    done = sh(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--config-settings",
              f"build-dir={BUILD}", copy, cwd=tmp_path, check=False)
    assert done.returncode != 0 and "numpy" in (done.stdout + done.stderr).lower()


def test_cmake_install_puts_a_working_package_in_place(tmp_path):
    sh("cmake", "--install", BUILD, "--prefix", tmp_path / "prefix", cwd=tmp_path)
    (package,) = (tmp_path / "prefix").glob("lib/python3*/*-packages/torvisk")
    assert {p.name for p in (SOURCE / "python/torvisk").iterdir()} <= {p.name for p in package.iterdir()}
    env = clean_env() | {"PYTHONPATH": str(package.parent)}
    done = subprocess.run([PYTHON, "-c", CHECK], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert Path(done.stdout.split("\n")[0]).is_relative_to(tmp_path / "prefix")

"""The package's types under Debian's mypy --strict: its stub, the README's example and typed
use of every result pass; wrong use is refused, line by line."""
import os
import re
import runpy
import subprocess
import sys
from pathlib import Path

import torvisk

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("TORVISK_SOURCE_DIR", HERE.parents[2]))
STUB = Path(torvisk.__file__).with_name("__init__.pyi")


def mypy(tmp_path, *files):
    env = dict(os.environ, MYPYPATH=str(STUB.parents[1]))
    return subprocess.run([sys.executable, "-m", "mypy", "--config-file", str(HERE / "mypy.ini"), "--cache-dir",
                           str(tmp_path / "cache"), "--no-color-output", *map(str, files)],
                          env=env, capture_output=True, text=True, timeout=600)


def test_the_stub_the_readme_and_typed_use_pass(tmp_path):
    (block,) = re.findall(r"^```python\n(.*?)^```", (SOURCE / "README.md").read_text(), re.M | re.S)
    (tmp_path / "readme_example.py").write_text(block)
    done = mypy(tmp_path, STUB, HERE / "typed_use.py", tmp_path / "readme_example.py")
    assert done.returncode == 0, done.stdout + done.stderr


def test_wrong_use_is_refused_line_by_line(tmp_path):
    wrong = HERE / "wrong_use.py"
    marked = {n for n, line in enumerate(wrong.read_text().splitlines(), 1) if line.endswith("# error")}
    done = mypy(tmp_path, wrong)
    found = {int(n) for n in re.findall(r"^[^:\n]*wrong_use\.py:(\d+): error:", done.stdout, re.M)}
    assert done.returncode == 1 and found == marked, done.stdout


def test_typed_use_runs(monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    runpy.run_path(str(HERE / "typed_use.py"))

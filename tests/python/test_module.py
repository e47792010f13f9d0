"""The module as a user meets it: its version, help, stub and the README's example."""
import ast
import inspect
import os
import re
from pathlib import Path

import pytest

from conftest import run

SOURCE = Path(os.environ.get("TORVISK_SOURCE_DIR", Path(__file__).resolve().parents[2]))
FUNCTIONS = ["centre_lines", "chart", "mesh", "optimum", "parameters", "render"]


def test_version_is_the_programs(torvisk):
    assert run("--version").stdout == f"torvisk {torvisk.__version__}\n"


def signature_names(function):
    return list(inspect.signature(function).parameters)


def test_every_function_says_what_each_argument_means(torvisk):
    assert sorted(name for name in torvisk.__all__ if inspect.isfunction(getattr(torvisk, name))) == FUNCTIONS
    for name in FUNCTIONS:
        function = getattr(torvisk, name)
        doc = function.__doc__
        for arg in signature_names(function):
            assert re.search(rf"^{arg}\s+\S", doc, re.M), (name, arg)
    render = torvisk.render.__doc__
    for limit in ["1 to 8192", "1 to 16", "3 to 1000", "0.01 to 100000", "between 0 and 1"]:
        assert limit in render


def test_stub_names_the_functions_and_their_arguments(torvisk):
    stub = ast.parse((SOURCE / "python/torvisk/__init__.pyi").read_text())
    declared = {}
    for node in stub.body:
        if isinstance(node, ast.FunctionDef):
            declared[node.name] = [a.arg for a in node.args.args]
    assert sorted(declared) == FUNCTIONS
    for name, args in declared.items():
        assert args == signature_names(getattr(torvisk, name)), name


def test_readme_example_runs(tmp_path, monkeypatch):
    readme = (SOURCE / "README.md").read_text()
    blocks = re.findall(r"^```python\n(.*?)^```", readme, re.M | re.S)
    assert len(blocks) == 1
    import matplotlib

    matplotlib.use("Agg")
    monkeypatch.chdir(tmp_path)
    exec(compile(blocks[0], "README.md", "exec"), {})
    assert (tmp_path / "ropes.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def signature_defaults(function):
    """name -> default, of the arguments that have one."""
    return {name: p.default for name, p in inspect.signature(function).parameters.items()
            if p.default is not inspect.Parameter.empty}


def test_defaults_agree_between_the_module_its_stub_and_the_command_line(torvisk):
    stub = ast.parse((SOURCE / "python/torvisk/__init__.pyi").read_text())
    for node in stub.body:
        if not isinstance(node, ast.FunctionDef):
            continue
        args = node.args.args
        defaults = dict(zip([a.arg for a in args[len(args) - len(node.args.defaults):]], node.args.defaults))
        module = signature_defaults(getattr(torvisk, node.name))
        assert sorted(defaults) == sorted(module), node.name
        for name, value in defaults.items():
            assert ast.literal_eval(value) == module[name], (node.name, name)
    # The rope's defaults are the command line's, as its help gives them.
    helps = run("params", "--help").stdout
    for arg, option in [("strands", "--strands"), ("rope_length", "--rope-length"), ("grid_density", "--grid-density")]:
        said = re.search(rf"^  {option} .*\(default ([0-9.]+)\)", helps, re.M).group(1)
        for name in ["parameters", "centre_lines", "mesh"]:
            assert float(signature_defaults(getattr(torvisk, name))[arg]) == float(said), (name, arg)
            assert re.search(rf"^{arg}\s.*\(default {re.escape(said)}\)", getattr(torvisk, name).__doc__, re.M), (name, arg)


def test_without_numpy_the_package_does_not_import():
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", "import sys; sys.modules['numpy'] = None; import torvisk"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode != 0 and "Error: import of numpy halted" in done.stderr, done.stderr

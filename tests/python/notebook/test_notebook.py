"""A notebook that shows ropes, executed by Debian's jupyter-nbconvert on the python3 kernel
(ipykernel), its outputs' MIME types checked, then exported to HTML and opened offline in
headless Chromium, where each rope's inline viewer must draw its own rope."""
import base64
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import nbformat
import pytest
from nbformat.v4 import new_code_cell, new_notebook

from conftest import read_png

HERE = Path(__file__).resolve().parent
NODE = os.environ.get("TORVISK_NODE", "node")

CELLS = [
    "import torvisk\nthree = torvisk.Rope(0.5, strands=3)\nthree",
    "torvisk.Rope(0.7)",
    "three.render(size=(120, 90))",
    "three.chart()",
    "three.chart(format='png', size=(200, 150))",
]


def nbconvert(*args, cwd):
    env = dict(os.environ, PYDEVD_DISABLE_FILE_VALIDATION="1")
    done = subprocess.run([sys.executable, "-m", "nbconvert", *args], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stderr[-3000:]


@pytest.fixture(scope="module")
def executed(tmp_path_factory):
    folder = tmp_path_factory.mktemp("notebook")
    notebook = new_notebook(cells=[new_code_cell(source) for source in CELLS])
    notebook.metadata["kernelspec"] = {"name": "python3", "display_name": "Python 3", "language": "python"}
    nbformat.write(notebook, folder / "ropes.ipynb")
    nbconvert("--to", "notebook", "--execute", "--ExecutePreprocessor.kernel_name=python3", "ropes.ipynb",
              "--output", "executed.ipynb", cwd=folder)
    return folder, nbformat.read(folder / "executed.ipynb", as_version=4)


def test_each_value_shows_itself_in_its_mime_types(executed):
    _, notebook = executed
    data = []
    for cell in notebook.cells:
        (output,) = [o for o in cell.outputs if o.output_type == "execute_result"]
        data.append(output.data)
    # A rope: the page's viewer (a frame holding the whole page), a picture, and its repr.
    for rope, text in [(data[0], "Rope(w=0.5, strands=3)"), (data[1], "Rope(w=0.7)")]:
        assert set(rope) == {"text/html", "image/png", "text/plain"}
        assert rope["text/plain"] == text
        assert rope["text/html"].startswith("<iframe ") and ' sandbox="allow-scripts"' in rope["text/html"]
        assert "srcdoc=" in rope["text/html"] and "https:" not in rope["text/html"]
        assert read_png_data(rope["image/png"]).shape == (360, 480, 3)
    assert set(data[2]) == {"image/png", "text/plain"}
    assert read_png_data(data[2]["image/png"]).shape == (90, 120, 3)
    assert set(data[3]) == {"image/svg+xml", "text/plain"}
    assert data[3]["image/svg+xml"].startswith("<svg")
    assert set(data[4]) == {"image/png", "text/plain"}
    assert read_png_data(data[4]["image/png"]).shape[:2] == (150, 200)


def read_png_data(text):
    """An image/png output (base64) as a (height, width, channels) array."""
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(base64.b64decode(text))
        f.flush()
        return read_png(f.name)


def test_the_exported_notebook_draws_every_rope_offline(executed):
    folder, _ = executed
    nbconvert("--to", "html", "executed.ipynb", cwd=folder)
    ropes = [{"w": 0.5, "strands": 3}, {"w": 0.7, "strands": 2}]
    done = subprocess.run([NODE, str(HERE / "notebook_view.mjs"), str(folder / "executed.html"), json.dumps(ropes)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-3000:]

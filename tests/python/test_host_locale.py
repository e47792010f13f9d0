"""The module in a host program that sets a locale with a decimal comma, as
GTK, Qt and many others do with setlocale(LC_ALL, ""): numbers are read,
written and drawn as in the C locale, so the results are the commands'."""
import locale
import os
import re
import shutil
import subprocess

import pytest

from conftest import read_bmp, run

COMMA = "de_DE.UTF-8"


@pytest.fixture(scope="module")
def comma_locale(tmp_path_factory):
    """The process in a decimal-comma locale for the test, built for it
    with localedef where the system has none; the C locale again after."""
    if shutil.which("localedef") is None:
        pytest.skip("localedef is missing (Debian package locales)")
    where = tmp_path_factory.mktemp("locales")
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(where / COMMA)],
                          capture_output=True, text=True)
    if made.returncode not in (0, 1) or not (where / COMMA).exists():
        pytest.skip(f"no {COMMA} locale could be made: {made.stderr.strip()}")
    old = os.environ.get("LOCPATH")
    os.environ["LOCPATH"] = str(where)
    try:
        locale.setlocale(locale.LC_ALL, COMMA)
        assert locale.localeconv()["decimal_point"] == ","
        yield
    finally:
        locale.setlocale(locale.LC_ALL, "C")
        if old is None:
            del os.environ["LOCPATH"]
        else:
            os.environ["LOCPATH"] = old


def csv_row(*args):
    header, row = run(*args).stdout.splitlines()[:2]
    return dict(zip(header.split(","), row.split(",")))


@pytest.mark.parametrize("w, kwargs, argv", [
    (0.5, {}, []),
    (0.634421, {"strands": 3, "rope_length": 12.5}, ["--strands", "3", "--rope-length", "12.5"]),
    (1e-3, {"derived": True}, ["--derived"]),
])
def test_parameters_read_and_give_the_commands_numbers(torvisk, comma_locale, w, kwargs, argv):
    got = torvisk.parameters(w, **kwargs)
    want = csv_row("params", *argv, repr(w))
    for key in ("w", "R1", "R2", "H", "Lav", "K"):
        assert got[key] == float(want[key]), key
    assert got["points"] == int(want["points"])
    if kwargs.get("derived"):
        assert got["pitch_angle_deg"] == float(want["pitch_angle_deg"])


@pytest.mark.parametrize("name, kwargs, argv", [
    ("plain", {"size": (40, 30), "rope_length": 12.5}, ["--size", "40x30", "--rope-length", "12.5"]),
    ("fitted side", {"size": (30, 40), "fit": True, "look": "side"},
     ["--size", "30x40", "--fit", "--look", "side"]),
])
def test_a_picture_is_the_commands(torvisk, comma_locale, tmp_path, name, kwargs, argv):
    out = tmp_path / "r.bmp"
    run("render", "--w", "0.55", *argv, "--out", out)
    assert (torvisk.render(0.55, **kwargs) == read_bmp(out)).all(), name


def test_a_view_file_the_command_wrote_is_read(torvisk, comma_locale, tmp_path):
    view, out = tmp_path / "v.view", tmp_path / "v.bmp"
    run("render", "--w", "0.4125", "--rope-length", "22.75", "--size", "36x28", "--turn", "7,-3",
        "--out", tmp_path / "first.bmp", "--view-out", view)
    run("render", "--view", view, "--size", "36x28", "--out", out)
    assert (torvisk.render(None, view=view, size=(36, 28)) == read_bmp(out)).all()


@pytest.mark.parametrize("fmt, kwargs, argv", [
    ("svg", {"w": 0.5}, ["--w", "0.5"]),
    ("svg", {"strands": 4, "w": 0.37, "values": True}, ["--strands", "4", "--w", "0.37", "--values"]),
    ("png", {"strands": 3, "w": 0.61, "values": True}, ["--strands", "3", "--w", "0.61", "--values"]),
])
def test_the_charts_labels_are_the_commands(torvisk, comma_locale, tmp_path, fmt, kwargs, argv):
    out = tmp_path / ("c." + fmt)
    run("chart", *argv, "--out", out)
    got, want = torvisk.chart(format=fmt, **kwargs), out.read_bytes()
    if fmt == "svg":
        # The drawing library numbers its surfaces through the process.
        got, want = (re.sub(rb'id="surface\d+"', b'id="surface"', b) for b in (got, want))
    assert got == want

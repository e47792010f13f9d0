"""File names from Python as Python's own file functions take them: str, bytes and
os.PathLike (of either), any bytes the file system allows; a NUL refused, never cut at."""
import os
import pathlib

import pytest

from conftest import read_bmp, run


class BytesPath:
    """An os.PathLike that gives bytes, as os.DirEntry of a bytes folder does."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.fixture
def views(tmp_path, monkeypatch):
    """Two view files the command wrote, w = 0.4 and w = 0.6; the second under a name that is
    no UTF-8, and a third, "a", which a name cut at a NUL would reach."""
    monkeypatch.chdir(tmp_path)
    run("render", "--w", "0.4", "--size", "40x30", "--out", "p.bmp", "--view-out", "v.view")
    run("render", "--w", "0.6", "--size", "40x30", "--out", "q.bmp", "--view-out", "a")
    odd = os.fsencode(tmp_path) + b"/v\xff\xfe.view"
    os.rename("a", odd)
    run("render", "--w", "0.6", "--size", "40x30", "--out", "q.bmp", "--view-out", "a")
    return tmp_path, odd


def test_every_kind_of_file_name_reads_the_file(torvisk, views):
    folder, odd = views
    near, far = read_bmp(folder / "p.bmp"), read_bmp(folder / "q.bmp")
    for name, want in [
        ("v.view", near),
        (str(folder / "v.view"), near),
        (b"v.view", near),
        (pathlib.Path("v.view"), near),
        (BytesPath(b"v.view"), near),
        (odd, far),
        (os.fsdecode(odd), far),  # the same bytes, as a str with surrogate escapes
        (pathlib.Path(os.fsdecode(odd)), far),
    ]:
        assert torvisk.render(view=name, size=(40, 30)).tobytes() == want.tobytes(), name


@pytest.mark.parametrize("name", ["a\0v.view", b"a\0v.view", pathlib.Path("a\0b"), BytesPath(b"a\0")])
def test_a_nul_is_refused_not_cut_at(torvisk, views, name):
    # "a" exists: a name cut at its NUL would read it.
    with pytest.raises(ValueError) as caught:
        torvisk.render(view=name)
    assert str(caught.value).startswith("render(): view=")
    assert str(caught.value).endswith(" holds a NUL character, which no file name can hold")
    assert "\\x00" in str(caught.value)


def test_a_message_holds_the_whole_name(torvisk, views):
    folder, odd = views
    missing = odd.replace(b"v\xff", b"w\xff")
    with pytest.raises(ValueError) as caught:
        torvisk.render(view=missing)
    text = str(caught.value)
    assert text == 'render(): view: "' + os.fsdecode(missing).encode("utf-8", "surrogateescape").decode(
        "utf-8", "backslashreplace") + '": cannot open: No such file or directory'
    # Values with a NUL are shown whole, escaped, with what follows them.
    with pytest.raises(ValueError) as caught:
        torvisk.render(0.5, look="side\0end")
    assert str(caught.value) == "render(): look='side\\x00end' is none of 'start', 'side', 'end', 'oblique'"
    with pytest.raises(TypeError) as caught:
        torvisk.render(0.5, view=3.5)
    assert str(caught.value) == "render(): view must be a str, bytes or os.PathLike, not float"

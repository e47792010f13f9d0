"""render and chart against the files the commands write, byte for byte."""
import os
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

from conftest import read_bmp, read_png, run

# Each case: the module's arguments and the command's options, in the
# order the command reads them.
CASES = {
    "plain": ({}, []),
    "quality": ({"size": (160, 120), "quality": True}, ["--size", "160x120", "--quality"]),
    # The command shares the passes out to worker processes; the module
    # draws them all itself, to the same bytes.
    "quality-split": (
        {"size": (200, 150), "quality": True, "grid_density": 60},
        ["--size", "200x150", "--quality", "--grid-density", "60", "--jobs", "3"],
    ),
    "transparent": (
        {"size": (120, 200), "background": "transparent", "strands": 3},
        ["--size", "120x200", "--strands", "3", "--background", "transparent"],
    ),
    "turned": (
        {"size": (200, 150), "grid": True, "hide": ("tip", "line"), "turns": [(40, -15), (0, 30)]},
        ["--size", "200x150", "--grid", "--hide", "tip,line", "--turn", "40,-15", "--turn", "0,30"],
    ),
    "antialiased": (
        {"size": (120, 90), "antialias": 3, "fit": True, "look": "oblique", "strands": 4},
        ["--size", "120x90", "--antialias", "3", "--fit", "--look", "oblique", "--strands", "4"],
    ),
    # The command shares the large picture's bands out to worker processes;
    # the module draws its tiles itself, to the same bytes.
    "antialiased-split": (
        {"size": (300, 200), "antialias": 4, "grid_density": 60, "background": "transparent"},
        ["--size", "300x200", "--antialias", "4", "--grid-density", "60", "--background", "transparent",
         "--jobs", "3"],
    ),
    "rope-alone": (
        {"size": (150, 150), "hide": "props", "fit": True, "look": "end"},
        ["--size", "150x150", "--hide", "props", "--fit", "--look", "end"],
    ),
    "looked": (
        {"size": (300, 100), "strands": 5, "rope_length": 25.0, "grid_density": 12, "fit": True, "look": "side"},
        ["--size", "300x100", "--strands", "5", "--rope-length", "25", "--grid-density", "12", "--fit",
         "--look", "side"],
    ),
}


def command_picture(tmp_path, w, argv, transparent=False):
    out = tmp_path / ("p.png" if transparent else "p.bmp")
    run("render", "--w", repr(w), *argv, "--out", out)
    return read_png(out) if transparent else read_bmp(out)


@pytest.mark.parametrize("case", sorted(CASES))
def test_render_equals_the_commands_picture(torvisk, tmp_path, case):
    kwargs, argv = CASES[case]
    w = 0.43
    got = torvisk.render(w, **kwargs)
    transparent = kwargs.get("background") == "transparent"
    width, height = kwargs.get("size", (249, 481))
    assert got.dtype == np.uint8 and got.shape == (height, width, 4 if transparent else 3)
    want = command_picture(tmp_path, w, argv, transparent)
    assert np.array_equal(got, want)
    if transparent:
        assert got[0, 0, 3] == 0 and got[..., 3].max() == 255


def test_a_view_file_is_the_start_and_arguments_change_it(torvisk, tmp_path):
    view = tmp_path / "a.view"
    run("render", "--w", "0.61", "--size", "90x70", "--strands", "4", "--turn", "25,10", "--grid",
        "--out", tmp_path / "a.bmp", "--view-out", view)
    assert np.array_equal(torvisk.render(None, size=(90, 70), view=view), read_bmp(tmp_path / "a.bmp"))
    # w after the view file: the view's own w gives way.
    run("render", "--view", view, "--w", "0.3", "--size", "90x70", "--look", "end", "--out", tmp_path / "b.bmp")
    want = read_bmp(tmp_path / "b.bmp")
    assert not np.array_equal(want, read_bmp(tmp_path / "a.bmp"))
    assert np.array_equal(torvisk.render(0.3, size=(90, 70), view=str(view), look="end"), want)


def test_two_ropes_alternated_are_each_as_alone(torvisk, tmp_path):
    a = dict(w=0.35, strands=2, size=(80, 120))
    b = dict(w=0.7, strands=5, size=(120, 80), quality=True)
    alone_a, alone_b = torvisk.render(**a), torvisk.render(**b)
    mesh_a, mesh_b = torvisk.mesh(0.35), torvisk.mesh(0.7, strands=5)
    for _ in range(2):
        assert np.array_equal(torvisk.render(**b), alone_b)
        assert np.array_equal(torvisk.mesh(0.35)[0], mesh_a[0])
        assert np.array_equal(torvisk.render(**a), alone_a)
        assert np.array_equal(torvisk.mesh(0.7, strands=5)[1], mesh_b[1])
    assert not np.array_equal(alone_a, torvisk.render(0.35, strands=2, size=(80, 120), grid=True))


def test_four_threads_render_at_once_as_one_at_a_time(torvisk):
    jobs = [dict(w=0.2 + 0.15 * k, strands=2 + k, size=(100, 140), quality=k % 2 == 1) for k in range(4)]
    alone = [torvisk.render(**j) for j in jobs]
    results = [None] * 8
    start = threading.Barrier(4)

    def draw(k):
        start.wait()
        results[k] = torvisk.render(**jobs[k % 4])
        results[k + 4] = torvisk.render(**jobs[(k + 1) % 4])

    threads = [threading.Thread(target=draw, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(4):
        assert np.array_equal(results[k], alone[k])
        assert np.array_equal(results[k + 4], alone[(k + 1) % 4])


def test_ctrl_c_stops_a_long_picture_and_the_module_goes_on(torvisk):
    # The signal is sent once the picture's own thread exists, so that it
    # reaches the drawing and not the call before it.
    before = set(os.listdir("/proc/self/task"))
    sent = threading.Event()
    main = threading.main_thread()

    def interrupt():
        while not set(os.listdir("/proc/self/task")) - before - {str(threading.get_native_id())}:
            if not main.is_alive():
                return
            sent.wait(0.005)
        os.kill(os.getpid(), signal.SIGINT)
        sent.set()

    watcher = threading.Thread(target=interrupt, daemon=True)
    watcher.start()
    with pytest.raises(KeyboardInterrupt) as caught:
        # Seconds of work when it runs to its end (7 s on 15 cores).
        torvisk.render(0.5, size=(4096, 4096), quality=True, grid_density=300)
    assert sent.is_set()
    assert "stopped" in str(caught.value)
    watcher.join()
    small = dict(w=0.5, size=(60, 90))
    assert np.array_equal(torvisk.render(**small), torvisk.render(**small))
    assert torvisk.render(**small).shape == (90, 60, 3)


@pytest.mark.parametrize(
    "fmt,suffix,extra,flags",
    [
        ("svg", ".svg", {}, []),
        ("png", ".png", {}, []),
        ("svg", ".svg", {"palette": "print", "font": "Nimbus Sans", "font_size": 7.5},
         ["--palette", "print", "--font", "Nimbus Sans", "--font-size", 7.5]),
        ("png", ".png", {"palette": "print", "font_size": 12}, ["--palette", "print", "--font-size", 12]),
    ],
)
def test_chart_equals_the_commands_figure(torvisk, tmp_path, fmt, suffix, extra, flags):
    out = tmp_path / ("c" + suffix)
    run("chart", "--strands", 4, "--w", 0.37, "--size", "320x240", "--values", *flags, "--out", out)
    got = torvisk.chart(strands=4, w=0.37, format=fmt, size=(320, 240), values=True, **extra)
    want = out.read_bytes()
    assert got == want


def test_chart_formats(torvisk):
    assert torvisk.chart().startswith(b"<?xml")
    assert torvisk.chart(format="pdf").startswith(b"%PDF-")
    png = torvisk.chart(format="png", size=(64, 48), dpi=300)
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[16:24] == (64).to_bytes(4, "big") + (48).to_bytes(4, "big")


def test_render_needs_no_display(torvisk, tmp_path):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    script = "import sys, torvisk; sys.stdout.buffer.write(torvisk.render(0.5, size=(30, 40)).tobytes())"
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == torvisk.render(0.5, size=(30, 40)).tobytes()


def test_an_argument_given_overrides_the_view_file_even_at_its_default(torvisk, tmp_path):
    view = tmp_path / "v.view"
    run("render", "--w", "0.4", "--size", "60x90", "--strands", "3", "--quality", "--grid", "--hide", "tip",
        "--rope-length", "30", "--grid-density", "20", "--turn", "30,5", "--out", tmp_path / "a.bmp",
        "--view-out", view)
    run("render", "--w", "0.4", "--size", "60x90", "--out", tmp_path / "plain.bmp")
    plain = read_bmp(tmp_path / "plain.bmp")
    # Left at None, every setting is the view file's (a view holds no size).
    assert np.array_equal(torvisk.render(view=view, size=(60, 90)), read_bmp(tmp_path / "a.bmp"))
    # Given, each is the caller's, also where that is the default.
    defaults = dict(size=(60, 90), strands=2, quality=False, grid=False, hide=(), rope_length=40.0, grid_density=40,
                    look="start")
    assert np.array_equal(torvisk.render(view=view, **defaults), plain)
    for name in ["strands", "quality", "grid", "hide", "rope_length", "grid_density", "look"]:
        fewer = {k: v for k, v in defaults.items() if k != name}
        assert not np.array_equal(torvisk.render(view=view, **fewer), plain), name

"""The module in a long-lived host process: many pictures in one process,
and children forked from it (os.fork, multiprocessing with fork) while or
after it draws."""
import ctypes
import multiprocessing
import os
import pickle
import select
import threading
import time

import numpy as np
import pytest

libc = ctypes.CDLL("libc.so.6")


def rss():
    """Resident bytes, after the C library has given back what it can."""
    libc.malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_many_pictures_keep_nothing(torvisk):
    tiny = dict(w=0.5, size=(8, 8), rope_length=2, grid_density=3)
    for _ in range(100):
        torvisk.render(**tiny)
    before = rss()
    for k in range(2000):
        torvisk.render(**tiny, background="transparent" if k % 2 else "white")
    # A notebook drawing a million thumbnails must stay flat: a picture that
    # kept 500 bytes would pass a MiB here.
    assert rss() - before < 1 << 20


def in_child(work, timeout=120):
    """work() in a forked child; what it returned (or the text of what it
    raised). A child that does not end in time fails the test."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        try:
            out = ("value", work())
        except BaseException as e:  # noqa: BLE001 - the child reports anything
            out = ("raised", f"{type(e).__name__}: {e}")
        os.write(w, pickle.dumps(out))
        os._exit(0)
    os.close(w)
    # The child's answer ends when it exits and its end of the pipe closes.
    until = time.monotonic() + timeout
    data = b""
    while True:
        ready, _, _ = select.select([r], [], [], max(0.0, until - time.monotonic()))
        if not ready:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            os.close(r)
            pytest.fail("the forked child hung")
        chunk = os.read(r, 1 << 20)
        if not chunk:
            break
        data += chunk
    os.close(r)
    os.waitpid(pid, 0)
    return pickle.loads(data)


@pytest.mark.parametrize("kwargs", [
    dict(w=0.5, size=(60, 40), quality=True),
    dict(w=0.5, size=(60, 40)),
    dict(w=0.3, size=(40, 50), background="transparent", quality=True),
], ids=["quality", "plain", "transparent quality"])
def test_a_forked_child_draws_what_its_parent_draws(torvisk, kwargs):
    parent = torvisk.render(**kwargs)
    kind, child = in_child(lambda: [torvisk.render(**kwargs), torvisk.render(**kwargs)])
    assert kind == "value", child
    assert all(np.array_equal(c, parent) for c in child)
    assert np.array_equal(torvisk.render(**kwargs), parent)


def _picture(w):
    import torvisk

    return torvisk.render(w=w, size=(48, 36), quality=True)


def test_every_worker_of_a_fork_pool_draws_the_right_picture(torvisk):
    ws = [0.2, 0.35, 0.5, 0.65, 0.8, 0.9]
    expected = [_picture(w) for w in ws]
    with multiprocessing.get_context("fork").Pool(3) as pool:
        got = pool.map(_picture, ws)
    for w, a, b in zip(ws, got, expected):
        assert np.array_equal(a, b), w


def test_a_child_forked_while_another_thread_draws_draws_right_or_says_why(torvisk):
    small = dict(w=0.5, size=(60, 40), quality=True)
    expected = torvisk.render(**small)
    stop, drawing = threading.Event(), threading.Event()

    def busy():
        while not stop.is_set():
            drawing.set()
            torvisk.render(w=0.45, size=(400, 400), quality=True)

    thread = threading.Thread(target=busy)
    thread.start()
    try:
        assert drawing.wait(60)
        outcomes = [in_child(lambda: torvisk.render(**small)) for _ in range(3)]
    finally:
        stop.set()
        thread.join()
    for kind, value in outcomes:
        if kind == "value":
            assert np.array_equal(value, expected)
        else:
            assert value.startswith("RuntimeError") and "forked" in value, value
    # The draws end within the fork's wait here, so each child draws.
    assert all(kind == "value" for kind, _ in outcomes), outcomes

"""Every blocking step of the module lets other threads run and stops on Ctrl-C: a picture of
a view read from a slow standard input, and parameters() of two million w. Each case runs in a
child interpreter with a thread that ticks while the main thread is inside the call; the test
waits for its ticks, then interrupts it."""
import hashlib
import queue
import signal
import subprocess
import sys
import threading

import pytest

from conftest import read_bmp, run

CHILD = r"""
import hashlib, sys, threading, time
import numpy as np
import torvisk
from torvisk import _functions

main = threading.main_thread().ident
ticks = 0

def inside():
    # The main thread is in the module's function, that is in its compiled call.
    frame = sys._current_frames().get(main)
    return frame is not None and frame.f_code is _functions.{function}.__code__

def tick():
    # The other thread's own work: a step every 10 ms, as a window's timer
    # ticks. Only the steps made while the main thread is inside the call
    # count; the test waits for the line that says enough were made.
    global ticks
    while True:
        time.sleep(0.01)
        if inside():
            ticks += 1
            if ticks == {ticks}:
                print("ticking", flush=True)

threading.Thread(target=tick, daemon=True).start()
try:
    result = {call}
    print("returned", hashlib.sha256(np.asarray(result if not isinstance(result, dict) else result["R1"])
                                     .tobytes()).hexdigest(), flush=True)
except KeyboardInterrupt as e:
    print("interrupted:", e, flush=True)
    print("then", torvisk.parameters(0.5)["R1"], flush=True)
"""


class Child:
    def __init__(self, function, call, ticks):
        code = CHILD.replace("{function}", function).replace("{call}", call).replace("{ticks}", str(ticks))
        self.proc = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, start):
        """The next line, which must begin with start (a generous bound for a stuck child)."""
        try:
            line = self.lines.get(timeout=60)
        except queue.Empty:
            line = "(nothing in 60 s)"
        if line is None or not line.startswith(start):
            self.proc.kill()
            raise AssertionError(f"expected {start!r}, got {line!r}: {self.proc.stderr.read()[-2000:]}")
        return line

    def close(self):
        if self.proc.stdin and not self.proc.stdin.closed:
            self.proc.stdin.close()
        assert self.proc.wait(timeout=120) == 0, self.proc.stderr.read()[-2000:]


@pytest.mark.parametrize("function,call,ticks,name", [
    ("render", 'torvisk.render(view="-", size=(40, 30))', 20, "render"),
    ("parameters", "torvisk.parameters(np.linspace(0.01, 0.99, 2_000_000), strands=8)", 5, "parameters"),
])
def test_ctrl_c_stops_a_call_while_other_threads_run(function, call, ticks, name):
    # Standard input stays open and empty: the view never comes.
    child = Child(function, call, ticks)
    child.expect("ticking")
    child.proc.send_signal(signal.SIGINT)
    child.expect(f"interrupted: {name}(): stopped by the interrupt")
    child.expect("then 0.64145550356064")  # the module goes on
    child.close()


def test_a_view_that_comes_slowly_on_standard_input_is_read_whole(tmp_path):
    run("render", "--w", "0.3", "--size", "40x30", "--out", tmp_path / "p.bmp", "--view-out", tmp_path / "v.view")
    text = (tmp_path / "v.view").read_text()
    child = Child("render", 'torvisk.render(view="-", size=(40, 30))', 20)
    child.proc.stdin.write(text[:50])
    child.proc.stdin.flush()
    child.expect("ticking")  # the rest comes while the call waits
    child.proc.stdin.write(text[50:])
    child.proc.stdin.close()
    want = hashlib.sha256(read_bmp(tmp_path / "p.bmp").tobytes()).hexdigest()
    child.expect(f"returned {want}")
    child.close()

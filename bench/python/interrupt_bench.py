#!/usr/bin/python3
"""How soon the Python module stops on Ctrl-C, and how freely other threads run meanwhile:
parameters() of 20 million w (8 strands) and render(view="-") waiting on a standard input that
never comes. Each case runs in a child interpreter with a thread that ticks every 10 ms while
the main thread is in the call; SIGINT goes once the call has run for about a second. Prints,
per case, the seconds from SIGINT to KeyboardInterrupt (medians of the rounds) and the ticks a
second the other thread made inside the call (100 when it is never held up).

    PYTHONPATH=build/python bench/python/interrupt_bench.py [ROUNDS]
"""
import statistics
import subprocess
import sys
import time

CHILD = r"""
import sys, threading, time
import numpy as np
import torvisk
from torvisk import _functions
main = threading.main_thread().ident
ticks, first = 0, None
def inside():
    frame = sys._current_frames().get(main)
    return frame is not None and frame.f_code is _functions.{function}.__code__
def tick():
    global ticks, first
    while not inside():
        time.sleep(0.001)
    first = time.monotonic()
    print("inside", flush=True)
    while inside():
        time.sleep(0.01)
        ticks += 1
threading.Thread(target=tick, daemon=True).start()
w = np.linspace(0.01, 0.99, 20_000_000)
try:
    {call}
    print("returned", flush=True)
except KeyboardInterrupt:
    print("interrupted", ticks / (time.monotonic() - first), flush=True)
"""

CASES = {
    "parameters() of 20 million w": ("parameters", "torvisk.parameters(w, strands=8)"),
    'render(view="-") on a silent standard input': ("render", 'torvisk.render(view="-")'),
}


def one(function, call):
    code = CHILD.replace("{function}", function).replace("{call}", call)
    child = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "inside"
    time.sleep(1.0)  # the call has been running a while
    sent = time.perf_counter()
    child.send_signal(2)
    line = child.stdout.readline().split()
    stopped = time.perf_counter() - sent
    child.stdin.close()
    child.wait()
    assert line and line[0] == "interrupted", line
    return stopped, float(line[1])


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for name, (function, call) in CASES.items():
        runs = [one(function, call) for _ in range(rounds)]
        print(f"{name}: stopped {statistics.median(r[0] for r in runs):.3f} s after SIGINT, other thread "
              f"{statistics.median(r[1] for r in runs):.0f} ticks/s (medians of {rounds})")


if __name__ == "__main__":
    main()

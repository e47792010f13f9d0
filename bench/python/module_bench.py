#!/usr/bin/python3
"""Figures of the Python module: a million w through parameters() for 2 and
8 strands (with its threads and on one), one picture drawn in the process
against the command writing the same picture to a file, and what 10,000
small pictures after the first hundred add to the process (the goal: under
1 MiB). Medians of interleaved rounds; run with PYTHONPATH=build/python from
the top of the tree.

    bench/python/module_bench.py [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import ctypes

import numpy as np
import torvisk

PROGRAM = os.environ.get("TORVISK_PROGRAM", "build/src/cli/torvisk")


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def resident():
    """Resident bytes after the C library has given back what it can."""
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def growth_over_many_pictures(count=10_000):
    tiny = dict(w=0.5, size=(8, 8))
    for _ in range(100):
        torvisk.render(**tiny)
    before = resident()
    start = time.perf_counter()
    for _ in range(count):
        torvisk.render(**tiny)
    return (resident() - before) / 1024, (time.perf_counter() - start) / count * 1e3


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    million = np.linspace(1e-6, 1 - 1e-6, 1_000_000)
    small = million[:: 1000]  # one thread: below the slice the threads take
    figures = {}
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "p.bmp")
        command = [PROGRAM, "render", "--w", "0.5", "--size", "1600x1000", "--out", out]
        for _ in range(rounds):
            for n in (2, 8):
                figures.setdefault(f"a million w, {n} strands (s)", []).append(
                    timed(lambda: torvisk.parameters(million, strands=n)))
                figures.setdefault(f"one w on one thread, {n} strands (us)", []).append(
                    timed(lambda: torvisk.parameters(small, strands=n)) / len(small) * 1e6)
            module = timed(lambda: torvisk.render(0.5, size=(1600, 1000)))
            program = timed(lambda: subprocess.run(command, check=True))
            figures.setdefault("render 1600x1000 in the module (s)", []).append(module)
            figures.setdefault("render 1600x1000 by the command to a BMP (s)", []).append(program)
            figures.setdefault("module / command", []).append(module / program)
    print(f"torvisk {torvisk.__version__}, {os.cpu_count()} cores, medians of {rounds} rounds")
    for name, values in figures.items():
        print(f"  {name}: {statistics.median(values):.3f}")
    grown, each = growth_over_many_pictures()
    print(f"  10,000 renders of 8x8 after the first 100: the process grew {grown:.0f} KiB, {each:.1f} ms a picture")


if __name__ == "__main__":
    main()

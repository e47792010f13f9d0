"""Shared pieces of the module's tests: the program to compare with, and
readers of the files it writes (independent of the module's own code)."""
import os
import random
import struct
import subprocess
import zlib

import numpy as np
import pytest

PROGRAM = os.environ.get("TORVISK_PROGRAM", "torvisk")


# The tests run in a new order each time, as the other suites do; the seed
# is in the report's summary so that an order can be repeated.
SEED = int(os.environ.get("TORVISK_PYTEST_SEED", random.randrange(1 << 30)))


def pytest_terminal_summary(terminalreporter):
    terminalreporter.write_line(f"test order: TORVISK_PYTEST_SEED={SEED}")


def pytest_collection_modifyitems(session, config, items):
    random.Random(SEED).shuffle(items)


def run(*args, check=True):
    """The program with args; its completed process (stdout and stderr as text)."""
    done = subprocess.run([PROGRAM, *map(str, args)], capture_output=True, text=True, timeout=300)
    if check and done.returncode != 0:
        raise AssertionError(f"torvisk {' '.join(map(str, args))}: {done.returncode}: {done.stderr}")
    return done


def refusal(*args):
    """The one line the program prints for arguments it refuses (status 2)."""
    done = run(*args, check=False)
    assert done.returncode == 2, (args, done.returncode, done.stderr)
    lines = done.stderr.splitlines()
    assert len(lines) == 1, done.stderr
    return lines[0]


def read_bmp(path):
    """A 24-bit uncompressed BMP as (height, width, 3) uint8, top row first."""
    data = open(path, "rb").read()
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits == 24
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * abs(height), offset).reshape(abs(height), stride)
    pixels = rows[:, : width * 3].reshape(abs(height), width, 3)[:, :, ::-1]  # BGR to RGB
    return pixels[::-1] if height > 0 else pixels


def read_png(path):
    """An 8-bit RGB or RGBA PNG (not interlaced) as (height, width, channels) uint8."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), np.int32)
    prev = np.zeros(stride, np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        cur = np.zeros(stride, np.int32)
        if kind in (0, 2):
            cur = (line + (prev if kind == 2 else 0)) & 255
        else:
            for x in range(stride):
                a = cur[x - channels] if x >= channels else 0
                b = prev[x]
                c = prev[x - channels] if x >= channels else 0
                if kind == 1:
                    p = a
                elif kind == 3:
                    p = (a + b) // 2
                else:
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                cur[x] = (line[x] + p) & 255
        out[y] = cur
        prev = cur
    return out.astype(np.uint8).reshape(height, width, channels)


@pytest.fixture(scope="session")
def torvisk():
    import torvisk as module

    return module

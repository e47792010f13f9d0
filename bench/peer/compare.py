#!/usr/bin/python3
"""torvisk against VTK drawing the same rope, job by job, whole processes.

    bench/peer/compare.py [--torvisk BUILD/src/cli/torvisk] [--rounds N] [--only JOB,...]
                          [--baseline OTHER/torvisk]

Each job runs torvisk's command and the VTK script (bench/peer/vtk_rope.py)
in turn, A B A B ..., after one warm-up of each; every pair gives one ratio
of wall times, and the median of the pairs is printed with both medians and
the peak memory of each whole process tree (resident sizes of the command
and all its children, summed, sampled every 10 ms). With --baseline, a
second torvisk takes VTK's place in a last column: the same jobs, the ratio
of this one to that one.

Jobs (w = 0.5 unless a series):
  plain      one picture, 1600x1000 PNG
  quality    one anti-aliased picture: 25 passes against 8x multisampling
             (the offscreen driver gives VTK at most 4 samples)
  series     101 pictures 1600x1000 PNG, w from 0.05 to 0.95, default jobs
             (VTK draws them one after the other in one process)
  series1    the same with --jobs 1 (each picture written while the next
             is drawn); the goal is at most 0.38
  mesh       closed binary STL at grid density 1000 (longest rope there)
  antialias  --antialias 4 at density 1000 (the longest rope there),
             1600x1000 PNG, every core, against VTK's multisampled picture of
             the same rope (8 samples asked; what the driver gave is printed);
             the goal is at most 0.7
  antialias1 the same with --jobs 1; the goal is at most 1
  heavy      torvisk alone at density 1000, 1600x1000 PNG: --quality
             against the plain picture (the goal is at most 3), and each of
             them on every core against one (--jobs), with whether the bytes
             are the same

VTK 9.1 from Debian draws through GLX: the script starts its own Xvfb.
bench/peer/setup.sh installs what it needs (python3-vtk9, xvfb) with
apt-get; they are for this benchmark only, and neither the tests nor CI
need them.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
VTK_SCRIPT = os.path.join(HERE, "vtk_rope.py")
# VTK is Debian's and lives with Debian's Python, whatever python3 is first on PATH.
SYSTEM_PYTHON = "/usr/bin/python3"
DENSE_ROPE = "12.534954687823275"  # the longest rope at grid density 1000


def tree_rss_kib(pid):
    """Resident KiB of pid and all its descendants now."""
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        try:
            with open("/proc/%d/status" % p) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
                        break
            for task in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, task)) as f:
                    todo += [int(c) for c in f.read().split()]
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            pass
    return total


def run(cmd, env=None, before=None):
    """Wall seconds and peak tree memory (MiB) of one run of cmd."""
    if before:
        before()
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, tree_rss_kib(proc.pid))
        time.sleep(0.01)
    wall = time.monotonic() - t0
    err = proc.stderr.read().decode(errors="replace")
    if proc.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd), err))
    return wall, peak / 1024.0


def interleave(a, b, rounds):
    """Runs a and b (each a (cmd, env, before) triple) in turn; lists of (wall, MiB)."""
    ra, rb = [], []
    run(*a)
    run(*b)
    for _ in range(rounds):
        ra.append(run(*a))
        rb.append(run(*b))
    return ra, rb


def summary(name, ra, rb, b_name):
    ratio = statistics.median(x[0] / y[0] for x, y in zip(ra, rb))
    wa = statistics.median(x[0] for x in ra)
    wb = statistics.median(y[0] for y in rb)
    ma = max(x[1] for x in ra)
    mb = max(y[1] for y in rb)
    print("| %s | %.2f | %.3f s, %.0f MiB | %s %.3f s, %.0f MiB | %.2f |" %
          (name, ratio, wa, ma, b_name, wb, mb, ma / mb if mb else 0.0), flush=True)
    return ratio


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(HERE))
    ap.add_argument("--torvisk", default=os.path.join(root, "build", "src", "cli", "torvisk"))
    ap.add_argument("--baseline", help="another torvisk to compare with instead of VTK")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--only", default="plain,quality,series,series1,antialias,antialias1,mesh,heavy")
    a = ap.parse_args()
    jobs = a.only.split(",")
    tv = os.path.abspath(a.torvisk)
    work = tempfile.mkdtemp(prefix="torvisk-peer-")
    xvfb = None
    try:
        env = dict(os.environ)
        if not a.baseline:
            xvfb, display = start_xvfb()
            env["DISPLAY"] = display
        ws = [0.05 + 0.9 * j / 100 for j in range(101)]

        def params(path, rope, density, wlist):
            with open(path, "w") as f:
                subprocess.run([tv, "params", "--rope-length", str(rope), "--grid-density", str(density)] +
                               ["%.17g" % w for w in wlist], stdout=f, check=True)
            return path

        one = params(os.path.join(work, "one.csv"), 40, 40, [0.5])
        dense = params(os.path.join(work, "dense.csv"), DENSE_ROPE, 1000, [0.5])
        many = params(os.path.join(work, "many.csv"), 40, 40, ws)

        def out(name):
            return os.path.join(work, name)

        def fresh(folder):
            def clear():
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
            return clear

        def peer(tv_args, vtk_args, before_a=None, before_b=None):
            """torvisk's command and its yardstick: VTK, or the baseline torvisk."""
            if a.baseline:
                return ([tv] + tv_args, env, before_a), ([a.baseline] + tv_args, env, before_a)
            return ([tv] + tv_args, env, before_a), ([SYSTEM_PYTHON, VTK_SCRIPT] + vtk_args, env, before_b)

        b_name = "baseline" if a.baseline else "VTK"
        print("| job | torvisk / %s | torvisk | %s | memory ratio |" % (b_name, b_name))
        print("|---|---|---|---|---|")
        size = ["--size", "1600x1000"]
        if "plain" in jobs:
            summary("one plain picture, 1600x1000 PNG", *interleave(*peer(
                ["render", "--w", "0.5"] + size + ["--out", out("a.png")],
                ["picture", "--params", one] + size + ["--out", out("b.png")]), a.rounds), b_name)
        if "quality" in jobs:
            summary("one anti-aliased picture (25 passes, 8x MSAA asked)", *interleave(*peer(
                ["render", "--w", "0.5", "--quality"] + size + ["--out", out("a.png")],
                ["picture", "--params", one, "--samples", "8"] + size + ["--out", out("b.png")]), a.rounds), b_name)
        series = ["series", "--from", "0.05", "--to", "0.95", "--count", "100", "--format", "png"] + size
        if "series" in jobs:
            summary("101 pictures, default jobs", *interleave(*peer(
                series + ["--dir", out("sa")], ["series", "--params", many] + size + ["--dir", out("sb")],
                fresh(out("sa")), fresh(out("sb"))), a.rounds), b_name)
        if "series1" in jobs:
            summary("101 pictures, --jobs 1 (goal: at most 0.38)", *interleave(*peer(
                series + ["--jobs", "1", "--dir", out("sa")],
                ["series", "--params", many] + size + ["--dir", out("sb")],
                fresh(out("sa")), fresh(out("sb"))), a.rounds), b_name)
        dense_picture = ["render", "--w", "0.5", "--grid-density", "1000", "--rope-length", DENSE_ROPE] + size
        vtk_dense = ["picture", "--params", dense, "--grid-density", "1000", "--rope-length", DENSE_ROPE,
                     "--samples", "8"] + size
        if ("antialias" in jobs or "antialias1" in jobs) and not a.baseline:
            given = subprocess.run([SYSTEM_PYTHON, VTK_SCRIPT] + vtk_dense + ["--out", out("given.png")], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
            print("| (VTK's %s) | | | | |" % (given or "multisampling: not reported"))
        if "antialias" in jobs:
            summary("--antialias 4 at density 1000, every core (goal: at most 0.70)", *interleave(*peer(
                dense_picture + ["--antialias", "4", "--out", out("a.png")],
                vtk_dense + ["--out", out("b.png")]), a.rounds), b_name)
        if "antialias1" in jobs:
            summary("--antialias 4 at density 1000, --jobs 1 (goal: at most 1)", *interleave(*peer(
                dense_picture + ["--antialias", "4", "--jobs", "1", "--out", out("a.png")],
                vtk_dense + ["--out", out("b.png")]), a.rounds), b_name)
        if "mesh" in jobs:
            summary("closed STL at density 1000", *interleave(*peer(
                ["mesh", "--w", "0.5", "--grid-density", "1000", "--rope-length", DENSE_ROPE, "--out", out("a.stl")],
                ["mesh", "--params", dense, "--grid-density", "1000", "--rope-length", DENSE_ROPE,
                 "--out", out("b.stl")]), a.rounds), b_name)
        if "heavy" in jobs:
            heavy = ["render", "--w", "0.5", "--grid-density", "1000", "--rope-length", DENSE_ROPE] + size
            print()
            print("| torvisk alone, density 1000, 1600x1000 PNG | ratio | A | B | memory ratio |")
            print("|---|---|---|---|---|")
            summary("--quality against the plain picture", *interleave(
                ([tv] + heavy + ["--quality", "--out", out("q.png")], env, None),
                ([tv] + heavy + ["--out", out("p.png")], env, None), a.rounds), "plain")
            summary("--quality on every core against one", *interleave(
                ([tv] + heavy + ["--quality", "--out", out("q.png")], env, None),
                ([tv] + heavy + ["--quality", "--jobs", "1", "--out", out("q1.png")], env, None), a.rounds),
                "one core")
            summary("plain on every core against one", *interleave(
                ([tv] + heavy + ["--jobs", str(os.cpu_count() or 1), "--out", out("p.png")], env, None),
                ([tv] + heavy + ["--jobs", "1", "--out", out("p1.png")], env, None), a.rounds), "one core")
            summary("--antialias 4 on every core against one", *interleave(
                ([tv] + heavy + ["--antialias", "4", "--out", out("s.png")], env, None),
                ([tv] + heavy + ["--antialias", "4", "--jobs", "1", "--out", out("s1.png")], env, None), a.rounds),
                "one core")
            for label, a_name, b_name in (("--quality", "q.png", "q1.png"), ("plain", "p.png", "p1.png"),
                                          ("--antialias 4", "s.png", "s1.png")):
                with open(out(a_name), "rb") as f, open(out(b_name), "rb") as g:
                    same = f.read() == g.read()
                print("%s: every core and one core give the same bytes: %s" % (label, "yes" if same else "NO"))
    finally:
        if xvfb:
            xvfb.send_signal(signal.SIGTERM)
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

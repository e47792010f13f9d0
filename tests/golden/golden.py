#!/usr/bin/env python3
"""Runs the built torvisk over the golden tables and compares what it makes.

outputs.txt: one output a row, `name | sha256 | output | command`. The
command runs in an empty folder of its own (rows with the same command share
one run); output is a file it writes there, or stdout or stderr. The command
must end with status 0. A PDF's /CreationDate (the time it was written) is
blanked before hashing.

messages.txt: one refusal or failure a row, `name | status | command |
message`: the command's exit status and its standard error, exactly (lines
joined with a literal \\n).

In both, {src} in a command is this folder (for input files).

  golden.py --program PATH [--jobs N] [NAME...]   check (status 1 on a difference)
  golden.py --program PATH --print [NAME...]      print the rows as they come out now
  golden.py --program PATH --update [NAME...]     rewrite those rows in place

An output changed on purpose gets its new row with --update, in the same
commit as the change.
"""
import argparse
import concurrent.futures
import hashlib
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUTS = os.path.join(HERE, "outputs.txt")
MESSAGES = os.path.join(HERE, "messages.txt")


def rows(path, fields):
    """(line index, fields) of each row; comments and blank lines kept apart."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out = []
    for i, line in enumerate(lines):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = [p.strip() for p in line.split(" | ", fields - 1)]
        if len(parts) != fields:
            sys.exit(f"{path}:{i + 1}: expected {fields} fields separated by ' | '")
        out.append((i, parts))
    return lines, out


def run(program, command, env):
    args = shlex.split(command.replace("{src}", HERE))
    folder = tempfile.mkdtemp(prefix="torvisk-golden.")
    p = subprocess.run([program] + args, cwd=folder, env=env, capture_output=True, timeout=600)
    return folder, p


def digest(folder, p, output):
    if output == "stdout":
        data = p.stdout
    elif output == "stderr":
        data = p.stderr
    else:
        path = os.path.join(folder, output)
        if not os.path.exists(path):
            return "missing"
        data = open(path, "rb").read()
        if output.endswith(".pdf"):
            data = re.sub(rb"/CreationDate \(D:[0-9]+Z\)", b"/CreationDate (D:0)", data)
    return hashlib.sha256(data).hexdigest()


def message_text(p):
    text = p.stderr.decode("utf-8", "backslashreplace").rstrip("\n").replace("\n", "\\n")
    return text.replace(HERE, "{src}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 3))
    ap.add_argument("--print", action="store_true")
    ap.add_argument("--update", action="store_true")
    ap.add_argument("names", nargs="*")
    a = ap.parse_args()
    a.program = os.path.abspath(a.program)
    env = dict(os.environ, LC_ALL="C")
    env.pop("SLURM_ARRAY_TASK_ID", None)
    if env.get("TORVISK_CHILD_PRELOAD"):
        env["LD_PRELOAD"] = env.pop("TORVISK_CHILD_PRELOAD")

    out_lines, out_rows = rows(OUTPUTS, 4)
    msg_lines, msg_rows = rows(MESSAGES, 4)
    wanted = set(a.names)
    pick = lambda name: not wanted or name in wanted
    out_rows = [r for r in out_rows if pick(r[1][0])]
    msg_rows = [r for r in msg_rows if pick(r[1][0])]
    names = [r[1][0] for r in out_rows + msg_rows]
    if len(set(names)) != len(names):
        sys.exit("a name is used twice")

    commands = sorted({r[1][3] for r in out_rows} | {r[1][2] for r in msg_rows})
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        done = dict(zip(commands, pool.map(lambda c: run(a.program, c, env), commands)))

    bad = 0
    for i, (name, want, output, command) in out_rows:
        folder, p = done[command]
        got = digest(folder, p, output) if p.returncode == 0 else f"status-{p.returncode}"
        if got != want:
            if not (a.print or a.update):
                print(f"{name}: {output} of `torvisk {command}` has {got}, the table {want}")
                if p.returncode != 0:
                    print("   " + message_text(p))
            bad += 1
        out_lines[i] = f"{name} | {got} | {output} | {command}"
        if a.print:
            print(out_lines[i])
    for i, (name, status, command, want) in msg_rows:
        _, p = done[command]
        got = message_text(p)
        if str(p.returncode) != status or got != want:
            if not (a.print or a.update):
                print(f"{name}: `torvisk {command}` ended {p.returncode} with\n   {got}\n"
                      f" the table says {status} with\n   {want}")
            bad += 1
        msg_lines[i] = f"{name} | {p.returncode} | {command} | {got}"
        if a.print:
            print(msg_lines[i])
    for folder, _ in done.values():
        subprocess.run(["rm", "-rf", folder])

    if a.update:
        open(OUTPUTS, "w", encoding="utf-8").write("\n".join(out_lines))
        open(MESSAGES, "w", encoding="utf-8").write("\n".join(msg_lines))
        print(f"{bad} rows changed")
        return 0
    if a.print:
        return 0
    print(f"{len(out_rows) + len(msg_rows) - bad} of {len(out_rows) + len(msg_rows)} rows as in the tables")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

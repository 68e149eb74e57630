#!/usr/bin/env python3
"""Benchmark of a terminal run's weight (not a test: it prints figures).

Peak resident memory of `-run -quick` over the fake probes, with the three
files saved (the picture of the paths is drawn off screen) and with
`-out -` (no files), printed beside the window's own peak over the same
quick test and export under a private Xvfb (window_bench.py's measure), all
in the same run so a busy machine weighs on them alike. Every run is a copy
of the program in a temporary folder inside a network namespace without
uplink (unshare -n), with the fake ping and traceroute first on PATH.

  terminal_bench.py --build BUILD_DIR [--rounds 3] [--skip-window]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("bench", "window")
from window_bench import mb, memory_over_a_run  # noqa: E402
from window_test import make_fakes  # noqa: E402


# Starts the program and prints its ru_maxrss. The kernel's figure for a
# process also holds the memory of whatever it was before its exec, so it is
# started from this small, fresh interpreter and not from the benchmark,
# which grows while it reads the window's screenshots.
PEAK_OF_CHILD = """
import os, sys
quiet = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
pid = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ, file_actions=quiet)
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)
"""


def terminal_peak(binary, fakes, fixtures, files):
    """Peak RSS in KB of one quick terminal run, and its wall seconds."""
    work = tempfile.mkdtemp(prefix="hopwise-bench-term-")
    try:
        program = os.path.join(work, "hopwise-client")
        shutil.copy(binary, program)
        bindir, scenario = make_fakes(work, fakes, fixtures)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(PATH=bindir + ":" + env.get("PATH", "/usr/bin:/bin"), HOPWISE_FAKE_DIR=scenario,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        args = [program, "-run", "-quick", "-lang", "en"] + ([] if files else ["-out", "-"])
        t0 = time.monotonic()
        # unshare execs the program itself, so the child's peak is the program's.
        r = subprocess.run([sys.executable, "-c", PEAK_OF_CHILD, "unshare", "-n", *args], cwd=work,
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
        wall = time.monotonic() - t0
        status, kb = (int(x) for x in r.stdout.split())
        if status != 0:
            raise RuntimeError("the terminal run ended with status %d" % status)
        return kb, wall
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the build folder")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--skip-window", action="store_true", help="leave out the window's figure")
    args = ap.parse_args()
    binary = os.path.join(os.path.abspath(args.build), "hopwise-client")
    fakes, fixtures = os.path.join(TESTS, "fakes"), os.path.join(TESTS, "fixtures", "probe")
    tools = ["unshare"] + ([] if args.skip_window else ["Xvfb", "xdotool", "xwd", "xwdtopnm"])
    for tool in tools:
        if shutil.which(tool) is None:
            sys.exit("%s is not installed (scripts/setup.sh installs it)" % tool)

    print("hopwise terminal benchmark, %d rounds; the machine's load counts: compare within this run"
          % args.rounds)
    rows = {"terminal, 3 files": [], "terminal, -out -": [], "window, after export": []}
    for _ in range(args.rounds):
        rows["terminal, 3 files"].append(terminal_peak(binary, fakes, fixtures, True))
        rows["terminal, -out -"].append(terminal_peak(binary, fakes, fixtures, False))
        if not args.skip_window:
            rows["window, after export"].append((memory_over_a_run(binary, fakes, fixtures)[2], None))
    print("\npeak resident memory of a quick test over fake probes, median of %d:" % args.rounds)
    window = statistics.median(k for k, _ in rows["window, after export"]) if not args.skip_window else None
    for label, runs in rows.items():
        if not runs:
            continue
        kb = statistics.median(k for k, _ in runs)
        walls = [w for _, w in runs if w is not None]
        extra = "  wall %.1f s" % statistics.median(walls) if walls else ""
        share = "  (%.0f %% of the window's)" % (100.0 * kb / window) if window else ""
        print("  %-22s %9s%s%s" % (label, mb(kb), share, extra))


if __name__ == "__main__":
    main()

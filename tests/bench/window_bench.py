#!/usr/bin/env python3
"""Benchmark of the window's weight and speed (not a test: it prints figures).

For the built program under a private Xvfb, each figure side by side with
its floor or with an earlier build, measured in the same run and
interleaved, so a busy machine slows them alike:

- peak resident memory (VmHWM) at the start screen, after a quick test
  over fake probes, and after the export, at 1x and at 2x (Xft.dpi 192);
- time from exec to the window mapped, polled every 10 ms, beside a bare
  SDL2 window (software renderer, one frame), median of N rounds;
- frame time of the results screen at 1x and 2x (hopwise_frame_bench);
- `-selftest` wall time, median of N rounds.

The program runs as the window test runs it: a copy in a temporary folder,
inside a network namespace without uplink (unshare -n), with the fake ping
and traceroute first on PATH. Nothing is sent anywhere.

  window_bench.py --build BUILD_DIR [--before OTHER_BINARY] [--rounds 5] [--skip-memory]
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
testdirs.use("window")
import screen  # noqa: E402
import xdriver  # noqa: E402
from window_test import make_fakes  # noqa: E402


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def mb(kb):
    return "%.1f MB" % (kb / 1024.0)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def time_to_map(tool, display, name, cmd):
    """Milliseconds from exec to a mapped window named `name`; the program
    is ended afterwards."""
    done = subprocess.run([tool, name, *cmd], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=60)
    out = done.stdout.split()
    if len(out) != 2:
        raise RuntimeError("%s failed: %s" % (tool, done.stderr.strip()))
    pid = int(out[0])
    try:
        return float(out[1]) if out[1] != "timeout" else float("nan")
    finally:
        # Not our child (the tool started it): wait until it is gone, so its
        # window cannot be taken for the next program's.
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass
        xdriver.wait_for("pid %d to end" % pid, lambda: not alive(pid), 15, step=0.02)


def memory_over_a_run(binary, fakes, fixtures, dpi=None):
    """Peak RSS at the start screen, after a quick test, after the export."""
    work = tempfile.mkdtemp(prefix="hopwise-bench-")
    xvfb = app = None
    try:
        program = os.path.join(work, "hopwise-client")
        shutil.copy(binary, program)
        bindir, scenario = make_fakes(work, fakes, fixtures)
        xvfb, display = xdriver.start_xvfb("2400x1800", ["-noreset"])
        if dpi:
            subprocess.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi: %d\n" % dpi, text=True,
                           env=dict(os.environ, DISPLAY=display), check=True, timeout=20)
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=display, PATH=bindir + ":" + env.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        app, win = xdriver.launch(["unshare", "-n", program, "-lang", "en"], display,
                                  os.path.join(work, "stderr.txt"), cwd=work, env=env)
        win.park_mouse()
        kind, found = win.wait_screen("start", 15)
        time.sleep(0.5)
        start = peak_kb(app.pid)
        win.click(screen.centre(win.start_controls(win.shot(), found)[1]))  # Quick test
        win.park_mouse()
        kind, found = win.wait_screen("results", 90)
        time.sleep(0.5)
        after_run = peak_kb(app.pid)
        win.click(screen.centre(max(found["buttons"], key=lambda b: b[1])))  # Export report
        # The .txt, the .json and the picture of the paths, which is drawn last.
        xdriver.wait_for("the report files and the picture",
                         lambda: len([f for f in os.listdir(work) if f.startswith("dorvantex-hopwise-")]) == 3,
                         15)
        time.sleep(0.5)
        return start, after_run, peak_kb(app.pid)
    finally:
        xdriver.stop(app, grace=0)
        xdriver.stop(xvfb)
        shutil.rmtree(work, ignore_errors=True)


def selftest_seconds(binary):
    t0 = time.monotonic()
    subprocess.run([binary, "-selftest"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the build folder")
    ap.add_argument("--before", help="an earlier build of hopwise-client to compare with")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--skip-memory", action="store_true", help="leave out the runs that measure memory")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    programs = {"now": os.path.join(build, "hopwise-client")}
    if args.before:
        programs["before"] = os.path.abspath(args.before)
    bare = os.path.join(build, "tests", "hopwise_bare_window")
    mapper = os.path.join(build, "tests", "hopwise_time_to_map")
    frames = os.path.join(build, "tests", "hopwise_frame_bench")
    fakes, fixtures = os.path.join(TESTS, "fakes"), os.path.join(TESTS, "fixtures", "probe")
    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "xrdb", "unshare"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed (scripts/setup.sh installs it)" % tool)
    print("hopwise window benchmark, %d rounds; the machine's load counts: compare within this run" % args.rounds)

    print("\npeak resident memory (VmHWM): start screen / after a quick test / after export")
    for scale, dpi in (() if args.skip_memory else (("1x", None), ("2x", 192))):
        for label, binary in programs.items():
            s, r, e = memory_over_a_run(binary, fakes, fixtures, dpi)
            print("  %-6s %s: %s / %s / %s" % (label, scale, mb(s), mb(r), mb(e)))

    xvfb, display = xdriver.start_xvfb()
    try:
        # Once connected to, a fresh display stops refusing connections.
        xdriver.wait_for("the display", lambda: subprocess.run(
            ["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
            capture_output=True).returncode == 0, 15)
        times = {"bare SDL2 window": []}
        for label in programs:
            times[label] = []
        for _ in range(args.rounds):
            # Both in a network namespace of their own, which takes time to make.
            times["bare SDL2 window"].append(time_to_map(mapper, display, "bare SDL2", ["unshare", "-n", bare]))
            for label, binary in programs.items():
                times[label].append(time_to_map(mapper, display, "DORVANTEX",
                                                ["unshare", "-n", binary, "-lang", "en"]))
        floor = statistics.median(times["bare SDL2 window"])
        print("\nexec to window mapped (polled every 10 ms), median of %d:" % args.rounds)
        for label, ts in times.items():
            med = statistics.median(ts)
            print("  %-16s %4.0f ms  %.2fx the bare window   (%s)"
                  % (label, med, med / floor, " ".join("%.0f" % t for t in ts)))

        print()
        subprocess.run([frames], env=dict(os.environ, DISPLAY=display), check=True, timeout=120)
    finally:
        xdriver.stop(xvfb)

    walls = {label: [] for label in programs}
    for _ in range(args.rounds):
        for label, binary in programs.items():
            walls[label].append(selftest_seconds(binary))
    print("\n-selftest wall time, median of %d:" % args.rounds)
    now = statistics.median(walls["now"])
    for label, ws in walls.items():
        med = statistics.median(ws)
        print("  %-6s %.3f s  (%.2fx now)" % (label, med, med / now))


if __name__ == "__main__":
    main()

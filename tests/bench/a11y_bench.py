#!/usr/bin/env python3
"""Benchmark of the window with accessibility on (not a test: it prints figures).

Under a private Xvfb and a private session bus with accessibility switched
on (as a desktop with a screen reader has it), for the built program and,
side by side, an earlier build (--before, with its module beside it),
interleaved round by round so a busy machine slows them alike:

- time from exec to the window mapped, and to the program's tree on the
  accessibility bus (its frame found by pyatspi), median of N rounds;
- peak resident memory (VmHWM) at the start screen with the tree
  published, and on the results screen after a quick test over fake
  probes started through AT-SPI.

The program runs inside a network namespace without uplink with the fake
ping and traceroute first on PATH. Nothing is sent anywhere.

  a11y_bench.py --binary BIN --module SO [--before OLD_BIN] [--rounds 5]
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
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
DEBIAN_PYTHON = "/usr/bin/python3"
TITLE = "DORVANTEX - Network Diagnostics"


def peak_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(next(l.split()[1] for l in f if l.startswith("VmHWM:"))) / 1024


def one_round(binary, module, bindir, scenario, home):
    """(ms to mapped, ms to the tree, MB at start, MB at results) for one start."""
    import pyatspi
    work = tempfile.mkdtemp(prefix="hopwise-a11y-bench-", dir=home)
    program = os.path.join(work, "hopwise-client")
    shutil.copy(binary, program)
    shutil.copy(module, os.path.join(work, "hopwise-a11y.so"))
    env = dict(os.environ, PATH=bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
               HOPWISE_FAKE_DIR=scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    start = time.monotonic()
    proc = subprocess.Popen([program, "-lang", "en"], cwd=work, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped = tree = None
        app = None
        end = start + 60
        while time.monotonic() < end and (mapped is None or tree is None):
            if mapped is None and subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                                                 capture_output=True).stdout.strip():
                mapped = (time.monotonic() - start) * 1000
            if tree is None:
                for a in pyatspi.Registry.getDesktop(0):
                    if a is not None and a.name == "hopwise-client" and a.childCount == 1:
                        app, tree = a, (time.monotonic() - start) * 1000
            time.sleep(0.01)
        if mapped is None or tree is None:
            raise RuntimeError("the window or its tree did not show within 60 s")
        time.sleep(2)
        at_start = peak_mb(proc.pid)

        def walk(o):
            yield o
            for i in range(o.childCount):
                c = o.getChildAtIndex(i)
                if c is not None:
                    yield from walk(c)
        quick = next(o for o in walk(app) if o.getRoleName() == "push button" and o.name == "Quick test")
        quick.queryAction().doAction(0)
        end = time.monotonic() + 240
        while time.monotonic() < end:
            try:
                if any(o.name == "Export report" for o in walk(app)):
                    break
            except Exception:
                pass  # objects come and go as the screen changes
            time.sleep(0.2)
        time.sleep(2)
        return mapped, tree, at_start, peak_mb(proc.pid)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)


def inner(args):
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"], check=True)
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    builds = [("this build", args.binary, args.module)]
    if args.before:
        builds.append(("before", args.before, os.path.join(os.path.dirname(args.before), "hopwise-a11y.so")))
    got = {name: [] for name, _, _ in builds}
    for _ in range(args.rounds):
        for name, binary, module in builds:
            got[name].append(one_round(binary, module, args.bindir, args.scenario, os.environ["HOME"]))
    print("%-11s %14s %14s %14s %16s" % ("", "mapped (ms)", "tree (ms)", "start (MB)", "results (MB)"))
    for name, rows in got.items():
        cols = list(zip(*rows))
        print("%-11s %14.0f %14.0f %14.1f %16.1f   (medians of %d; start-up spread %.0f-%.0f ms)"
              % (name, *(statistics.median(c) for c in cols), len(rows), min(cols[0]), max(cols[0])))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--before")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--inner", action="store_true")
    ap.add_argument("--bindir")
    ap.add_argument("--scenario")
    args = ap.parse_args()
    if args.inner:
        inner(args)
        return
    testdirs.use("window")
    from window_test import make_fakes
    from xdriver import start_xvfb, stop
    home = tempfile.mkdtemp(prefix="hopwise-a11y-bench-home-")
    marker = "HOPWISE_A11Y_BENCH=%d-%d" % (os.getpid(), time.monotonic_ns())
    xvfb = None
    try:
        bindir, scenario = make_fakes(home, os.path.join(TESTS, "fakes"), os.path.join(TESTS, "fixtures", "probe"))
        xvfb, display = start_xvfb()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_"))}
        env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_CACHE_HOME=home + "/cache", XDG_DATA_HOME=home + "/data")
        env[marker.split("=")[0]] = marker.split("=")[1]
        cmd = ["unshare", "-n", "dbus-run-session", "--", DEBIAN_PYTHON, "-u", os.path.abspath(__file__),
               "--inner", "--binary", os.path.abspath(args.binary), "--module", os.path.abspath(args.module),
               "--rounds", str(args.rounds), "--bindir", bindir, "--scenario", scenario]
        if args.before:
            cmd += ["--before", os.path.abspath(args.before)]
        subprocess.run(cmd, env=env, timeout=3600)
    finally:
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if marker.encode() in f.read().split(b"\0"):
                        os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        stop(xvfb)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Off means off: with no session bus at all, the program starts and runs a
Quick test as it always did (the window driven with xdotool, as the window
test does), ends with status 0 when closed, writes nothing to standard
error, never loads the accessibility stack, and leaves no dbus-launch or
bus daemon behind (SDL would start one on X11 if let).

Exit status: 0 passed, 1 failed, 77 skipped (tools or namespaces missing).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import screen  # noqa: E402
from window_test import make_fakes, reports_in  # noqa: E402
from xdriver import Failure, launch, start_xvfb, stop, wait_for  # noqa: E402

SKIP = 77


def marked(marker):
    """Processes whose environment carries the marker, this one aside."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    with open("/proc/%s/cmdline" % pid, "rb") as c:
                        found.append((int(pid), c.read().replace(b"\0", b" ").decode(errors="replace")))
        except OSError:
            pass
    return found


def run(args, work, marker):
    program = os.path.join(work, "hopwise-client")
    shutil.copy(args.binary, program)
    shutil.copy(args.module, os.path.join(work, os.path.basename(args.module)))
    bindir, scenario = make_fakes(work, args.fakes, args.probe_fixtures)
    xvfb, display = start_xvfb()
    app = None
    try:
        # No bus named and none to be found: no DBUS_* and a runtime folder without one.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "XDG_")) and k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, PATH=bindir + ":" + env.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env[marker[0]] = marker[1]
        err_path = os.path.join(work, "stderr.txt")
        app, win = launch(["unshare", "-n", program, "-lang", "en"], display, err_path, cwd=work, env=env)
        win.park_mouse()
        kind, found = win.wait_screen("start", 20)
        _, quick, _ = win.start_controls(win.shot(), found)
        win.click(screen.centre(quick))
        win.park_mouse()
        win.wait_screen("results", 90)
        with open("/proc/%d/maps" % app.pid) as f:
            maps = f.read()
        loaded = sorted({l.split()[-1] for l in maps.splitlines()
                         if any(n in l for n in ("hopwise-a11y.so", "libatk", "libatspi", "libglib"))})
        if loaded:
            raise Failure("the accessibility stack was loaded without a bus: %s" % loaded)
        app.send_signal(signal.SIGTERM)
        status = app.wait(timeout=10)
        app = None
        if status != 0:
            raise Failure("closing ended with status %d" % status)
        with open(err_path) as f:
            said = f.read()
        if said:
            raise Failure("the program wrote to stderr: %r" % said)
        # A bus daemon would have been started with the program's environment.
        time.sleep(0.2)
        left = marked("%s=%s" % marker)
        if left:
            for pid, _ in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            raise Failure("left behind: %s" % "; ".join(cmd for _, cmd in left))
        print("quick test without a session bus: exit 0, stderr empty, no ATK loaded, nothing left behind")
    finally:
        stop(app, grace=0)
        stop(xvfb)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--fakes", required=True)
    ap.add_argument("--probe-fixtures", required=True)
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "unshare"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
            sys.exit(SKIP)
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        print("SKIP: unshare -n is not permitted here; the window is never run with a network")
        sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="hopwise-a11y-off-")
    marker = ("HOPWISE_A11Y_OFF_RUN", "%d-%d" % (os.getpid(), time.monotonic_ns()))
    try:
        run(args, work, marker)
    except Failure as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: off means off")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The real window on a Wayland compositor: weston, nested in a private Xvfb
(its X11 backend, which has an input seat), with the kiosk shell so the
program's window fills weston's 900 x 680 output. The program gets no
DISPLAY, so SDL can only use Wayland.

As in the X11 window test, the program runs from a temporary folder inside
a network namespace without uplink, with the fake ping and traceroute first
on PATH. The test waits for the start screen, clicks "Quick test", waits for
the results, clicks "Export report", checks the two files and closes the
program, keeping a screenshot of each screen. It prints the peak resident
memory (a figure, not a verdict: on Wayland SDL 2.26 draws through EGL).

Exit status: 0 passed, 1 failed, 77 skipped (tools or namespaces missing).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import screen  # noqa: E402
from window_test import make_fakes  # noqa: E402
from xdriver import Failure, Window, exported, start_xvfb, stop, wait_for  # noqa: E402

SKIP = 77


def start_weston(display, runtime):
    """weston on the X display, serving a socket in `runtime`."""
    socket = "hopwise-%d" % os.getpid()
    log = open(os.path.join(runtime, "weston.log"), "w")
    proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
                             "--socket=" + socket, "--width=900", "--height=680", "--idle-time=0"],
                            env=dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime),
                            stdout=log, stderr=subprocess.STDOUT)
    wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, socket)), 20)
    return proc, socket


def output_window(display, proc):
    """weston's output, an X window on the Xvfb display, as a Window."""
    win = Window(display, proc)

    def found():
        ids = win.xdotool("search", "--onlyvisible", "--class", "Weston Compositor").split()
        return ids[0] if ids else None
    win.id = wait_for("weston's output window", found, 20)
    geo = dict(line.split("=", 1) for line in win.xdotool("getwindowgeometry", "--shell", win.id).split())
    win.x, win.y, win.w, win.h = int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"])
    return win


def peak_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def run(args, work, runtime):
    shots = args.screenshots
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(work, "hopwise-client")
    shutil.copy(args.binary, program)
    bindir, scenario = make_fakes(work, args.fakes, args.probe_fixtures)
    xvfb, display = start_xvfb()
    weston = app = None
    try:
        weston, socket = start_weston(display, runtime)
        win = output_window(display, weston)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        env.update(WAYLAND_DISPLAY=socket, XDG_RUNTIME_DIR=runtime,
                   PATH=bindir + ":" + env.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        err_path = os.path.join(work, "stderr.txt")
        with open(err_path, "w") as err:
            app = subprocess.Popen(["unshare", "-n", program, "-lang", "en"], cwd=work, env=env,
                                   stdout=subprocess.DEVNULL, stderr=err)
        win.proc = app
        win.park_mouse()
        kind, found = win.wait_screen("start", 20)
        win.shot().save_png(os.path.join(shots, "wayland-1-start.png"))
        print("start screen on weston; peak resident memory %.1f MB" % peak_mb(app.pid))

        _, quick, _ = win.start_controls(win.shot(), found)
        win.click(screen.centre(quick))

        def left_start():
            shot = win.shot()
            return shot if screen.classify(shot)[0] != "start" else None
        try:
            wait_for("the click on Quick test to start a run", left_start, 10, step=0.2)
        except Failure:
            # Once, on a loaded machine, a run never reached the results
            # screen after this click. Should a click be lost in the nested
            # compositor, the picture is kept and the click made once more,
            # said out loud.
            win.shot().save_png(os.path.join(shots, "wayland-click-lost.png"))
            print("the click on Quick test did not start a run; clicking once more")
            win.click(screen.centre(quick))
            wait_for("the second click on Quick test to start a run", left_start, 10, step=0.2)
        win.park_mouse()
        kind, found = win.wait_screen("results", 240)
        win.shot().save_png(os.path.join(shots, "wayland-2-results.png"))
        print("results screen, state badge: %s" % found["state"])

        win.click(screen.centre(max(found["buttons"], key=lambda b: b[1])))  # Export report
        files = wait_for("the report files and the picture", lambda: exported(work), 15)
        win.park_mouse()
        time.sleep(0.3)
        win.shot().save_png(os.path.join(shots, "wayland-3-exported.png"))
        with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
            state = json.load(f).get("overall_state")
        if state != found["state"]:
            raise Failure("the window's badge shows %s, the report says %s" % (found["state"], state))
        print("exported %s; peak resident memory %.1f MB"
              % (", ".join(os.path.basename(f) for f in files), peak_mb(app.pid)))

        app.send_signal(signal.SIGTERM)
        try:
            status = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 10 s of being closed")
        app = None
        if status != 0:
            raise Failure("closing ended with status %d" % status)
    finally:
        stop(app, grace=0)
        stop(weston)
        stop(xvfb)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--fakes", required=True)
    ap.add_argument("--probe-fixtures", required=True)
    ap.add_argument("--screenshots", required=True)
    args = ap.parse_args()

    for tool in ("Xvfb", "weston", "xdotool", "xwd", "xwdtopnm", "pnmtopng", "unshare"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
            sys.exit(SKIP)
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        print("SKIP: unshare -n is not permitted here; the window is never run with a network")
        sys.exit(SKIP)

    work = tempfile.mkdtemp(prefix="hopwise-wayland-")
    runtime = tempfile.mkdtemp(prefix="hopwise-xdg-")  # created 0700, as a runtime folder must be
    try:
        run(args, work, runtime)
    except Failure as e:
        print("FAIL: %s" % e)
        print("screenshots in %s" % args.screenshots)
        for name, folder in (("program stderr", work), ("weston log", runtime)):
            path = os.path.join(folder, "stderr.txt" if folder == work else "weston.log")
            if os.path.exists(path):
                with open(path) as f:
                    print("%s: %s" % (name, f.read()[-2000:]))
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    print("PASS: window on Wayland (screenshots in %s)" % args.screenshots)


if __name__ == "__main__":
    main()

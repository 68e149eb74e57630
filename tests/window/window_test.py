#!/usr/bin/env python3
"""The real window under Xvfb, driven as a person would with xdotool.

A copy of the built program runs from a temporary folder (so its exports
land there), inside a network namespace without uplink, with the fake ping
and traceroute first on PATH. The test types a customer name, clicks
"Quick test", waits for the results screen, visits the Paths screen and
comes back with Escape, clicks "Export report", and checks the two report
files and the picture of the paths. It keeps a screenshot of every screen
and prints the idle CPU share of the open window (a figure, not a verdict).
Then it does one whole diagnosis with the keyboard alone: types a name,
tabs to "Quick test", cancels the run with Escape while a probe hangs,
starts again, exports with Enter and closes the window with Ctrl+Q.

Exit status: 0 passed, 1 failed, 77 skipped (tools or namespaces missing).
"""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import screen  # noqa: E402

from xdriver import (Failure, Window, exported, idle_cpu_share, launch, start_xvfb,  # noqa: E402,F401
                     stop, wait_for)

SKIP = 77
PICTURE_WIDTH = 2480  # the picture of the paths: 24 hops on a line
CUSTOMER = "  Acme Lab  "  # spaces on both sides must survive to the report
KEYBOARD_CUSTOMER = "Teclado Ltda"


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def make_fakes(work, fakes, probe_fixtures):
    """ping and traceroute that print recorded lab output; nothing is sent."""
    bindir = os.path.join(work, "bin")
    scenario = os.path.join(work, "scenario")
    os.makedirs(bindir)
    for prog in ("ping", "traceroute"):
        shutil.copy(os.path.join(fakes, prog), os.path.join(bindir, prog))
        os.chmod(os.path.join(bindir, prog), 0o755)
        os.makedirs(os.path.join(scenario, prog))
    shutil.copy(os.path.join(probe_fixtures, "iputils/ping_clean.txt"),
                os.path.join(scenario, "ping", "default"))
    shutil.copy(os.path.join(probe_fixtures, "traceroute/traceroute_clean.txt"),
                os.path.join(scenario, "traceroute", "default"))
    # The desktop's opener records what it was asked to open.
    opener = os.path.join(bindir, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$#" "$@" > "%s/xdg-open.tmp" && '
                'mv "%s/xdg-open.tmp" "%s/xdg-open.args"\n' % (work, work, work))
    os.chmod(opener, 0o755)
    # Slow enough for the progress screen to be seen, quick enough for CI.
    with open(os.path.join(scenario, "ping", "default.sleep"), "w") as f:
        f.write("0.3\n")
    return bindir, scenario


def reports_in(folder):
    return sorted(glob.glob(os.path.join(folder, "dorvantex-hopwise-*")))


def run(args, work):
    shots = args.screenshots
    os.makedirs(shots, exist_ok=True)
    program = os.path.join(work, "hopwise-client")
    shutil.copy(args.binary, program)
    bindir, scenario = make_fakes(work, args.fakes, args.probe_fixtures)

    xvfb, display = start_xvfb()
    app = None
    try:
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=display, PATH=bindir + ":" + env.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        err_path = os.path.join(work, "stderr.txt")
        # unshare execs the program: its pid is the program's.
        app, win = launch(["unshare", "-n", program, "-lang", "en"], display, err_path,
                          cwd=work, env=env)
        print("window %dx%d at (%d,%d) on %s" % (win.w, win.h, win.x, win.y, display))
        if (win.w, win.h) != (900, 680):
            raise Failure("window is %dx%d, expected 900x680 at 96 dpi" % (win.w, win.h))

        win.park_mouse()
        kind, found = win.wait_screen("start", 15)
        start = win.shot()
        start.save_png(os.path.join(shots, "window-1-start.png"))
        print("idle CPU on the start screen: %.2f%% of one core over 3 s"
              % (100 * idle_cpu_share(app.pid)))

        start_btn, quick_btn, name_field = win.start_controls(start, found)

        win.click(screen.centre(name_field))
        time.sleep(0.3)
        win.type(CUSTOMER)
        time.sleep(0.5)
        win.shot().save_png(os.path.join(shots, "window-2-typed.png"))
        win.park_mouse()
        print("CPU with the name field focused (caret blinking): %.2f%% of one core over 3 s"
              % (100 * idle_cpu_share(app.pid)))

        win.click(screen.centre(quick_btn))
        def left_start():
            shot = win.shot()
            return shot if screen.classify(shot)[0] != "start" else None
        progress = wait_for("the click on Quick test to start a run", left_start, 10, step=0.2)
        progress.save_png(os.path.join(shots, "window-3-progress.png"))
        print("after the click on Quick test: %s screen" % screen.classify(progress)[0])

        win.park_mouse()
        kind, found = win.wait_screen("results", 240)
        results = win.shot()
        results.save_png(os.path.join(shots, "window-4-results.png"))
        print("results screen, state badge: %s" % found["state"])
        print("idle CPU on the results screen: %.2f%% of one core over 3 s"
              % (100 * idle_cpu_share(app.pid)))
        if reports_in(work):
            raise Failure("report files written before Export: %s" % reports_in(work))

        # The Paths screen, and back with Escape.
        export, _, _, paths_btn = win.results_controls(results, found)
        win.click(screen.centre(paths_btn))
        win.park_mouse()
        win.wait_screen("paths", 10)
        win.shot().save_png(os.path.join(shots, "window-4b-paths.png"))
        print("idle CPU on the Paths screen: %.2f%% of one core over 3 s"
              % (100 * idle_cpu_share(app.pid)))
        win.focus()
        win.key("Escape")
        win.wait_screen("results", 10)

        win.click(screen.centre(export))
        files = wait_for("the report files and the picture", lambda: exported(work), 15)
        win.park_mouse()
        exported_shot, found = win.wait_export_status(export)
        exported_shot.save_png(os.path.join(shots, "window-5-exported.png"))
        names = [os.path.basename(f) for f in files]
        print("exported: %s" % ", ".join(names))
        txt = [f for f in files if f.endswith(".txt")]
        js = [f for f in files if f.endswith(".json")]
        if len(txt) != 1 or len(js) != 1 or txt[0][:-4] != js[0][:-5]:
            raise Failure("expected one .txt and one .json of the same name, got %s" % names)
        picture = screen.read_png(txt[0][:-4] + ".png")
        if picture.w != PICTURE_WIDTH or len(screen.picture_cards(picture)) != 6:
            raise Failure("the picture is %dx%d with %d path cards, expected %d wide with 6"
                          % (picture.w, picture.h, len(screen.picture_cards(picture)), PICTURE_WIDTH))
        with open(js[0], encoding="utf-8") as f:
            record = json.load(f)
        if record.get("customer") != CUSTOMER:
            raise Failure("customer in the .json is %r, typed %r" % (record.get("customer"), CUSTOMER))
        if record.get("overall_state") not in ("OK", "DEGRADED", "CRITICAL"):
            raise Failure("no overall state in the .json: %r" % record.get("overall_state"))
        if record["overall_state"] != found["state"]:
            raise Failure("the window's badge shows %s, the report says %s"
                          % (found["state"], record["overall_state"]))
        with open(txt[0], encoding="utf-8") as f:
            if CUSTOMER.strip() not in f.read():
                raise Failure("the .txt report does not name the customer")
        print("report: customer %r, overall state %s" % (record["customer"], record["overall_state"]))

        # The export status moved the button row: find it again.
        export, folder_btn, again_btn, _ = win.results_controls(exported_shot, found)

        # "Open folder" starts xdg-open (a fake one here) with the folder.
        win.click(screen.centre(folder_btn))
        opened = os.path.join(work, "xdg-open.args")
        wait_for("xdg-open", lambda: os.path.exists(opened), 10)
        with open(opened) as f:
            got = f.read().split("\n")
        if got[:2] != ["1", os.path.realpath(work)]:
            raise Failure("xdg-open got %r, expected the folder %s" % (got, work))
        print("Open folder: xdg-open %s" % got[1])

        # Closing while a second run is in progress ends the program at once,
        # with status 0 and no new files (SDL turns SIGTERM into a quit).
        win.click(screen.centre(again_btn))
        win.park_mouse()
        kind, found = win.wait_screen("start", 10)
        win.click(screen.centre(quick_btn))
        win.wait_screen("progress", 10)
        app.send_signal(signal.SIGTERM)
        try:
            status = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within 10 s of being closed mid-run")
        with open(err_path) as f:
            err_text = f.read()
        if status != 0:
            raise Failure("closing mid-run ended with status %d: %s" % (status, err_text))
        if err_text:
            raise Failure("the program wrote to stderr: %s" % err_text)
        if reports_in(work) != files:
            raise Failure("closing mid-run wrote files: %s" % reports_in(work))
        app = None
        print("closed during a second run: status 0, no new files")
    finally:
        stop(app, grace=0)
        stop(xvfb)
    check_keyboard(args, work, scenario, env)
    check_high_density(args, program, env, start_btn)


def focus_rings(shot, top):
    """Accent outlines: areas of accent and its soft edges, as large as a
    button, that do not fill their box."""
    solid = set(shot.blobs(screen.ACCENT, top, min_w=60, min_h=20, solid=0.5, tint=0.6))
    return [b for b in shot.blobs(screen.ACCENT, top, min_w=30, min_h=20, tint=0.6)
            if b not in solid]


def ring_around(shot, top, box):
    """Whether a focus ring encloses the box a few pixels clear of it."""
    for r in focus_rings(shot, top):
        gaps = (box[0] - r[0], box[1] - r[1], r[2] - box[2], r[3] - box[3])
        if all(2 <= g <= 8 for g in gaps):
            return True
    return False


def children_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(entry))
    return out


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def check_keyboard(args, work, scenario, env):
    """One whole diagnosis without the mouse (xdotool key events only)."""
    shots = args.screenshots
    folder = os.path.join(work, "keys")
    os.makedirs(folder)
    program = os.path.join(folder, "hopwise-client")
    shutil.copy(args.binary, program)
    # One control address hangs, so the run is surely inside a probe when
    # it is cancelled; the fake notes the pid of the child it hangs in.
    state_dir = os.path.join(scenario, "state")
    os.makedirs(state_dir, exist_ok=True)
    hang = os.path.join(scenario, "ping", "1.1.1.1.hang")
    open(hang, "w").close()
    hung_file = os.path.join(state_dir, "hung_children")

    xvfb, display = start_xvfb()
    app = None
    try:
        kenv = dict(env, DISPLAY=display)
        err_path = os.path.join(folder, "stderr.txt")
        app, win = launch(["unshare", "-n", program, "-lang", "en"], display, err_path,
                          cwd=folder, env=kenv)
        win.park_mouse()
        win.wait_screen("start", 15)
        win.focus()
        time.sleep(0.3)

        # 1. The name field has the keyboard from the start.
        win.type(KEYBOARD_CUSTOMER)
        time.sleep(0.4)
        typed = win.shot()
        typed.save_png(os.path.join(shots, "window-7-keys-typed.png"))
        kind, found = screen.classify(typed)
        if kind != "start":
            raise Failure("after typing the window shows the %s screen" % kind)
        if focus_rings(typed, found["top"]):
            raise Failure("a focus ring shows before any Tab: %s" % focus_rings(typed, found["top"]))
        start_btn, quick_btn, field = win.start_controls(typed, found)

        # 2. Tab, Tab to Quick test, then Enter.
        win.key("Tab", "Tab")
        try:
            wait_for("a focus ring around Quick test",
                     lambda: ring_around(win.shot(), found["top"], quick_btn), 10, step=0.2)
        except Failure:
            raise Failure("after two Tabs no focus ring around Quick test %s (rings %s)"
                          % (quick_btn, focus_rings(win.shot(), found["top"])))
        finally:
            win.shot().save_png(os.path.join(shots, "window-8-keys-focus-quick.png"))
        win.key("Return")
        win.wait_screen("progress", 10)
        wait_for("a probe that hangs", lambda: os.path.exists(hung_file)
                 and open(hung_file).read().split(), 20)
        hung = [int(p) for p in open(hung_file).read().split()]
        progress = win.shot()
        progress.save_png(os.path.join(shots, "window-9-keys-progress.png"))
        print("keyboard: progress screen, probes of the app: %s" % children_of(app.pid))

        # 3. Escape cancels: the start screen, and no probe left.
        win.key("Escape")
        kind, found = win.wait_screen("start", 10)
        cancelled = win.shot()
        cancelled.save_png(os.path.join(shots, "window-10-keys-cancelled.png"))
        left = lambda: children_of(app.pid) + [p for p in hung if alive(p)]
        try:
            wait_for("the probes to be gone", lambda: not left(), 5)
        except Failure:
            raise Failure("probes left after Escape: %s" % left())
        print("keyboard: Escape -> start screen, no probe left (the hung one was %s)" % hung)
        if reports_in(folder):
            raise Failure("the cancelled run wrote files: %s" % reports_in(folder))
        os.remove(hang)

        # 4. Start again: the focus is back in the field, the name kept.
        win.key("Tab", "Tab", "Return")
        kind, found = win.wait_screen("results", 240)
        results = win.shot()
        results.save_png(os.path.join(shots, "window-11-keys-results.png"))
        if state_of_run_shown(found) is None:
            raise Failure("no state badge on the results screen")
        if reports_in(folder):
            raise Failure("report files written before Export: %s" % reports_in(folder))

        # 5. Export report has the focus: Enter.
        win.key("Return")
        files = wait_for("the report files and the picture", lambda: exported(folder), 15)
        time.sleep(0.3)
        win.shot().save_png(os.path.join(shots, "window-12-keys-exported.png"))

        # 6. Both files, and the name typed before the cancel in the .json.
        txt = [f for f in files if f.endswith(".txt")]
        js = [f for f in files if f.endswith(".json")]
        if len(txt) != 1 or len(js) != 1:
            raise Failure("expected one .txt, one .json and one .png, got %s" % files)
        with open(js[0], encoding="utf-8") as f:
            record = json.load(f)
        if record.get("customer") != KEYBOARD_CUSTOMER:
            raise Failure("customer in the .json is %r, typed %r"
                          % (record.get("customer"), KEYBOARD_CUSTOMER))
        print("keyboard: exported %s, customer %r"
              % (", ".join(os.path.basename(f) for f in files), record["customer"]))

        # Ctrl+Q closes the window like its close button.
        win.key("ctrl+q")
        try:
            status = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("Ctrl+Q did not close the window within 10 s")
        with open(err_path) as f:
            err_text = f.read()
        if status != 0 or err_text:
            raise Failure("Ctrl+Q ended with status %d: %s" % (status, err_text))
        app = None
        print("keyboard: Ctrl+Q closed the window, status 0")
    finally:
        stop(app, grace=0)
        stop(xvfb)
        if os.path.exists(hang):
            os.remove(hang)
        # A failure must not leave the hung probes of this program running.
        if os.path.exists(hung_file):
            for pid in (int(p) for p in open(hung_file).read().split()):
                if alive(pid):
                    os.kill(pid, signal.SIGKILL)


def state_of_run_shown(found):
    return found.get("state")


def check_high_density(args, program, env, start_btn_1x):
    """A desktop that asks for 192 dpi (Xft.dpi, as GNOME and KDE set it)
    gets a window of 900 x 680 dp at two pixels per dp, laid out twice as
    large, not a small window with tiny text."""
    if shutil.which("xrdb") is None:
        print("high-density check skipped: xrdb is not installed")
        return
    # -noreset: the server keeps the resource database after xrdb leaves.
    xvfb, display = start_xvfb("2400x1800", ["-noreset"])
    app = None
    try:
        subprocess.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi: 192\n", text=True,
                       env=dict(os.environ, DISPLAY=display), check=True, timeout=20)
        app, win = launch(["unshare", "-n", program, "-lang", "en"], display,
                          os.path.join(os.path.dirname(program), "stderr-192dpi.txt"),
                          cwd=os.path.dirname(program), env=dict(env, DISPLAY=display))
        win.park_mouse()
        kind, found = win.wait_screen("start", 15)
        win.shot().save_png(os.path.join(args.screenshots, "window-6-192dpi.png"))
        print("at 192 dpi: window %dx%d, start button %s" % (win.w, win.h, found["buttons"][0]))
        if (win.w, win.h) != (1800, 1360):
            raise Failure("at 192 dpi the window is %dx%d, expected 1800x1360" % (win.w, win.h))
        b, b1 = found["buttons"][0], start_btn_1x
        if abs((b[3] - b[1]) - 2 * (b1[3] - b1[1])) > 2:
            raise Failure("at 192 dpi the start button is %d px high, at 96 dpi %d"
                          % (b[3] - b[1], b1[3] - b1[1]))
    finally:
        stop(app, grace=0)
        stop(xvfb)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--fakes", required=True)
    ap.add_argument("--probe-fixtures", required=True)
    ap.add_argument("--screenshots", required=True)
    args = ap.parse_args()

    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng", "unshare"):
        if shutil.which(tool) is None:
            skip("%s is not installed (scripts/setup.sh installs it)" % tool)
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        skip("unshare -n is not permitted here; the window is never run with a network")

    work = tempfile.mkdtemp(prefix="hopwise-window-")
    try:
        run(args, work)
    except Failure as e:
        print("FAIL: %s" % e)
        print("screenshots in %s" % args.screenshots)
        err = os.path.join(work, "stderr.txt")
        if os.path.exists(err):
            with open(err) as f:
                print("program stderr: " + f.read())
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: window test (screenshots in %s)" % args.screenshots)


if __name__ == "__main__":
    main()

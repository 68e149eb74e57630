#!/usr/bin/env python3
"""One Quick test through the real window of a program started by any
command, such as the portable build inside another system's root.

Starts a private Xvfb, runs COMMAND with DISPLAY naming it, waits for the
start screen, clicks "Quick test", waits for the results screen, clicks
"Export report" and checks the .txt and .json that must appear in
--reports. COMMAND itself cuts the network and puts the fake ping and
traceroute first on PATH; this script only drives the window.

Usage: quick_run.py --reports DIR --screenshots DIR -- COMMAND...
Exit status: 0 passed, 1 failed.
"""

import argparse
import glob
import json
import os
import sys

import screen  # noqa: E402

from xdriver import Failure, exported, launch, start_xvfb, stop, wait_for  # noqa: E402


def reports_in(folder):
    return sorted(glob.glob(os.path.join(folder, "dorvantex-hopwise-*")))


def run(args):
    os.makedirs(args.screenshots, exist_ok=True)
    before = reports_in(args.reports)
    xvfb, display = start_xvfb()
    app = None
    err_path = os.path.join(args.screenshots, "quick-run-stderr.txt")
    try:
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = display
        app, win = launch(args.command, display, err_path, env=env)
        print("window %dx%d on %s" % (win.w, win.h, display))
        win.park_mouse()
        kind, found = win.wait_screen("start", 20)
        start = win.shot()
        start.save_png(os.path.join(args.screenshots, "quick-run-1-start.png"))
        _, quick_btn, _ = win.start_controls(start, found)

        win.click(screen.centre(quick_btn))
        win.park_mouse()
        kind, found = win.wait_screen("results", 240)
        win.shot().save_png(os.path.join(args.screenshots, "quick-run-2-results.png"))
        print("results screen, state badge: %s" % found["state"])

        export = max(found["buttons"], key=lambda b: b[1])  # the bottom row's primary button
        win.click(screen.centre(export))
        new = wait_for("the report files and the picture in %s" % args.reports,
                       lambda: exported(args.reports, before), 15)
        names = [os.path.basename(f) for f in new]
        txt = [f for f in new if f.endswith(".txt")]
        js = [f for f in new if f.endswith(".json")]
        if len(txt) != 1 or len(js) != 1 or txt[0][:-4] != js[0][:-5]:
            raise Failure("expected one .txt and one .json of the same name, got %s" % names)
        with open(js[0], encoding="utf-8") as f:
            record = json.load(f)
        if record.get("overall_state") != found["state"]:
            raise Failure("the window's badge shows %s, the report says %r"
                          % (found["state"], record.get("overall_state")))
        print("exported: %s (overall state %s)" % (", ".join(names), record["overall_state"]))
    finally:
        stop(app, grace=5)
        stop(xvfb)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reports", required=True)
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("command", nargs="+")
    args = ap.parse_args()
    try:
        run(args)
    except Failure as e:
        print("FAIL: %s (screenshots in %s)" % (e, args.screenshots))
        err = os.path.join(args.screenshots, "quick-run-stderr.txt")
        if os.path.exists(err):
            with open(err) as f:
                print("program stderr: " + f.read())
        sys.exit(1)
    print("PASS: quick run through the window")


if __name__ == "__main__":
    main()

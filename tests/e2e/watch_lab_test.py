#!/usr/bin/env python3
"""A watch through the real window in the network lab: three minutes of
watching, with 20 % of the echo requests into Orlando lost for one minute
from a random moment between 30 s and 90 s (an nft rule in the lab's
provider box). The window is driven as a person would: the Watch button,
Stop, Export; Ctrl+Q during the watch must ask first. The exported watch report must hold the episode with the
right group (orlando, not the public services), starting while the loss
was on, and the full test taken at its moment must name the Orlando
stretch; the export removes the watch's journal. Screenshots of the start
screen and of the watch screen with its episode are kept.

HOME and XDG_STATE_HOME (where the journal goes) are a temporary folder.

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
"""

import argparse
import glob
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "window"))
import lab as labnet  # noqa: E402
import screen  # noqa: E402
from xdriver import Failure, launch, start_xvfb, stop, wait_for  # noqa: E402

WATCH_S = 180
LOSS_S = 60
TABLE = "hopwise_watch"
# One echo request in five into Orlando dropped, at random.
LOSS_ON = """table inet %s {
  chain forward { type filter hook forward priority -10; policy accept;
    oifname "to-orl" icmp type echo-request numgen random mod 5 == 0 drop
  }
}
""" % TABLE
LOSS_OFF = "delete table inet %s\n" % TABLE
# A secondary button under the pointer: the surface colour, 7 % darker.
HOVERED_SURFACE = (0xE6, 0xE6, 0xE7)


class Loss:
    """The minute of loss, on a timer from the watch's start; stop() always
    leaves the link clean. `on`/`off`: the epoch times the rule was in."""

    def __init__(self, lab, start_after):
        self.lab, self.start_after = lab, start_after
        self.on = self.off = None
        self.error = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.follow, daemon=True)

    def nft(self, script):
        return subprocess.run(["ip", "netns", "exec", self.lab.ns("isp"), "nft", "-f", "-"], input=script,
                              capture_output=True, text=True, timeout=10)

    def follow(self):
        try:
            if self.stopping.wait(self.start_after):
                return
            r = self.nft(LOSS_ON)
            if r.returncode != 0:
                self.error = "nft: %s" % r.stderr.strip()
                return
            self.on = time.time()
            self.stopping.wait(LOSS_S)
        finally:
            if self.on is not None:
                self.nft(LOSS_OFF)
                self.off = time.time()

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=30)


def lowest(blobs):
    return max(blobs, key=lambda b: b[1])


def same_row(box, blobs):
    mid = screen.centre(box)[1]
    return [b for b in blobs if b[1] <= mid < b[3]]


def watch_files(folder):
    files = sorted(glob.glob(os.path.join(folder, "dorvantex-hopwise-watch-*")))
    exts = sorted(os.path.splitext(f)[1] for f in files)
    return files if exts == [".json", ".png", ".txt"] else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--watch", type=int, default=WATCH_S, help="seconds of watching")
    args = ap.parse_args()

    labnet.skip_unless_ready(labnet.WINDOW_TOOLS + ("nft",))
    labnet.end_on_terminate()
    dc = args.datacenter.split(",")
    if len(dc) != 6:
        sys.exit("--datacenter needs six addresses")
    orlando = dc[:4]
    os.makedirs(args.screenshots, exist_ok=True)
    work, mapfile, hosts, bindir = labnet.prepare_work("hopwise-watch-", dc)
    folder = os.path.join(work, "app")
    os.makedirs(folder)
    program = os.path.join(folder, "hopwise-client")
    shutil.copy(args.binary, program)
    state = os.path.join(work, "state")
    err_path = os.path.join(work, "stderr.txt")
    lab = labnet.Lab("hwwatch%d" % os.getpid())
    xvfb = app = loss = None
    failed = []

    def expect(ok, what, got):
        if not ok:
            failed.append("%s: got %r" % (what, got))

    try:
        labnet.up_or_skip(lab, hosts)
        xvfb, display = start_xvfb()
        env = ["PATH=%s:/usr/bin:/bin:/usr/sbin:/sbin" % bindir, "HOPWISE_E2E_MAP=" + mapfile,
               "DISPLAY=" + display, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work, "XDG_STATE_HOME=" + state]
        app, win = launch(["ip", "netns", "exec", lab.ns("c"), "env", *env, program, "-lang", "en"],
                          display, err_path, cwd=folder)
        win.park_mouse()
        _, found = win.wait_screen("start", 15)
        shot = win.shot()
        shot.save_png(os.path.join(args.screenshots, "watch-start.png"))
        start_btn = found["buttons"][0]
        watch_btn = [b for b in same_row(start_btn, found["navy"]) if b[0] >= start_btn[2]]
        if not watch_btn:
            raise Failure("start screen: no navy Watch button beside Start (navy %s)" % found["navy"])
        win.click(screen.centre(watch_btn[0]))
        win.park_mouse()
        win.wait_screen("watch", 15)
        began = time.time()
        start_after = random.uniform(30, 90)
        print("watching for %d s; 20 %% loss into Orlando from %.0f s for %d s" % (args.watch, start_after, LOSS_S),
              flush=True)
        loss = Loss(lab, start_after)
        loss.start()
        # The screen while the episode shows, after the loss has ended.
        time.sleep(max(0, min(args.watch - 5, start_after + LOSS_S + 15) - (time.time() - began)))
        win.shot().save_png(os.path.join(args.screenshots, "watch-episode.png"))
        # Closing the window (Ctrl+Q, as its close button) asks first;
        # Escape leaves the question and the watch goes on.
        win.focus()
        win.key("ctrl+q")
        win.wait_screen("closing", 10)
        win.shot().save_png(os.path.join(args.screenshots, "watch-closing.png"))
        win.key("Escape")
        win.wait_screen("watch", 10)
        expect(app.poll() is None, "the window stays open after the question", app.poll())
        time.sleep(max(0, args.watch - (time.time() - began)))
        loss.stop()
        if loss.error:
            raise Failure(loss.error)

        _, found = win.wait_screen("watch", 10)
        win.click(screen.centre(lowest(found["navy"])))  # Stop
        win.park_mouse()

        def stopped():
            # Stopped: Close watch (navy) with Export (surface) before it;
            # Export comes where Stop was clicked and may show the hover
            # shade the pointer left there.
            shot = win.shot()
            kind, f = screen.classify(shot)
            if kind != "watch":
                return None
            close = lowest(f["navy"])
            surfaces = [b for colour in (screen.SURFACE, HOVERED_SURFACE)
                        for b in shot.blobs(colour, f["top"], min_w=60, min_h=20)]
            row = [b for b in same_row(close, surfaces) if b[2] <= close[0]]
            return (close, row) if len(row) == 1 else None
        try:
            close, row = wait_for("the stopped watch's Export and Close watch", stopped, 60, step=0.5)
        except Failure:
            win.shot().save_png(os.path.join(args.screenshots, "watch-not-stopped.png"))
            raise
        win.click(screen.centre(row[0]))
        files = wait_for("the watch's files", lambda: watch_files(folder), 30)
        win.park_mouse()
        time.sleep(0.5)
        win.shot().save_png(os.path.join(args.screenshots, "watch-exported.png"))
        app.send_signal(signal.SIGTERM)
        status = app.wait(timeout=15)
        with open(err_path) as f:
            err_text = f.read()
        expect(status == 0 and not err_text, "the program ended cleanly", (status, err_text))
        app = None

        with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
            report = json.load(f)
        expect(report["format"] == "hopwise-watch", "a watch report", report.get("format"))
        expect(report["duration_ms"] >= (args.watch - 10) * 1000, "watched the whole time", report["duration_ms"])
        episodes = report["episodes"] or []
        lossy = [e for e in episodes if e["kind"] == "LOSS" and "orlando" in e["groups"]]
        expect(len(lossy) == 1, "one loss episode towards Orlando", episodes)
        expect(not [e for e in episodes if "control" in e["groups"] or e["kind"] == "LINE"],
               "no episode of the public services or the line", episodes)
        if lossy:
            e = lossy[0]
            at = e["start_wall_ms"] / 1000.0
            expect(loss.on - 5 <= at <= loss.off + 5, "the episode starts while the loss is on",
                   (at - began, loss.on - began, loss.off - began))
            d = e.get("diagnosis")
            expect(d is not None, "its full test taken", d)
            if d:
                titles = [c["title"] for c in d["conclusions"] or []]
                segs = [p["suspect_segment"] for p in d["paths"] or [] if p["suspect_segment"]]
                expect("The loss is isolated to ORLANDO" in titles or
                       any(s["ip"] in orlando and s["previous_hop"] == labnet.ISP for s in segs),
                       "its full test names the Orlando stretch", (titles, segs))
                expect(all(s["ip"] in orlando for s in segs), "no stretch outside Orlando named", segs)
            print("     episode at %.0f s for %.0f s, groups %s, worst loss %.1f %%" % (
                at - began, (e["end_ms"] - e["start_ms"]) / 1000.0, e["groups"], e["worst_loss_pct"]))
        expect(not glob.glob(os.path.join(state, "hopwise-client", "watch.journal*")),
               "the export removed the journal", os.listdir(os.path.join(state, "hopwise-client"))
               if os.path.isdir(os.path.join(state, "hopwise-client")) else [])
    except Failure as e:
        failed.append(str(e))
    finally:
        if loss:
            loss.stop()
        stop(app, grace=5)
        stop(xvfb)
        lab.down()
        shutil.rmtree(work, ignore_errors=True)
    print("screenshots in %s" % args.screenshots)
    for line in failed:
        print("FAIL watch: %s" % line)
    if failed:
        sys.exit(1)
    print("PASS: a watch through the window in the lab")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End to end under random loss: the shipped program in the isolated lab
(lab.py), driven through its window on Xvfb, while iptables drops echo
requests at random (-m statistic --mode random), as real networks do.

Two faults, each run as a quick test and as a full test:
  gateway  the customer's gateway loses 30 % of what it forwards (its own
           replies are untouched): every path's stretch starts at the gateway.
  orlando  the link from the provider into Orlando loses 30 %: the four
           Orlando paths' stretch starts at the provider's router; Miami is clean.

Per run, the verdicts must all be right: the overall state, the site
conclusion, no suspect segment on a clean path, the hop records keep their
keys, and each address shows one set of figures in every path. Over all
runs, the share of lossy paths whose suspect segment starts at the last
clean hop is printed; chance may spoil a path now and then, so the test only
fails below 7 of 10.

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("e2e", "window")
import lab as labnet  # noqa: E402
import screen  # noqa: E402
from xdriver import Failure, exported, launch, start_xvfb, stop, wait_for  # noqa: E402

LOSS = "0.30"
MIN_FRACTION = 0.7
HOP_KEYS = {"hop", "ip", "rdns", "responds_icmp", "loss_pct", "avg_ms", "jitter_ms", "has_data"}


def random_drop(chain, match):
    return ["-A", chain, "-p", "icmp", "--icmp-type", "echo-request", *match,
            "-m", "statistic", "--mode", "random", "--probability", LOSS, "-j", "DROP"]


class Fault:
    def __init__(self, name, rules, lossy, first_lossy_hop, last_clean, site_title):
        self.name, self.rules, self.site_title = name, rules, site_title
        self.lossy = lossy                    # datacenter addresses behind the fault
        self.first_lossy_hop = first_lossy_hop
        self.last_clean = last_clean          # where the stretch must start


def faults(dc):
    return [
        Fault("gateway", [("gw", random_drop("FORWARD", ["-i", "to-c"]))], set(dc), 2, labnet.GW,
              "Loss appears towards both datacenters at the same time"),
        Fault("orlando", [("isp", random_drop("FORWARD", ["-o", "to-orl"]))], set(dc[:4]), 3,
              labnet.ISP, "The loss is isolated to ORLANDO"),
    ]


def run_once(name, quick, lab, display, args, work, env_base, kind="Random"):
    """One run through the window; returns the exported report and the
    window's state badge. `kind` starts the customer name and the
    screenshot's."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    program = os.path.join(folder, "hopwise-client")
    shutil.copy(args.binary, program)
    err_path = os.path.join(folder, "stderr.txt")
    app, win = launch(["ip", "netns", "exec", lab.ns("c"), "env", *env_base, program, "-lang", "en"],
                      display, err_path, cwd=folder)
    try:
        win.park_mouse()
        _, found = win.wait_screen("start", 15)
        start_btn, quick_btn, field = win.start_controls(win.shot(), found)
        win.click(screen.centre(field))
        time.sleep(0.3)
        win.type("%s %s" % (kind, name))
        win.click(screen.centre(quick_btn if quick else start_btn))
        win.wait_screen("progress", 10)
        win.park_mouse()
        _, found = win.wait_screen("results", 300)
        results = win.shot()
        results.save_png(os.path.join(args.screenshots, "%s-%s-results.png" % (kind.lower(), name)))
        export = win.results_controls(results, found)[0]
        win.click(screen.centre(export))
        files = wait_for("the report files and the picture", lambda: exported(folder), 15)
        app.send_signal(signal.SIGTERM)
        status = app.wait(timeout=10)
        app = None
        with open(err_path) as f:
            err_text = f.read()
        if status != 0 or err_text:
            raise Failure("the program ended with status %d, stderr %r" % (status, err_text))
    finally:
        stop(app, grace=0)
    with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
        report = json.load(f)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        for f in files:
            shutil.copy(f, os.path.join(args.keep, name + os.path.splitext(f)[1]))
    return report, found["state"]


def judge(fault, report, badge, dc):
    """Returns (wrong verdicts, lossy paths, lossy paths with the right stretch)."""
    wrong = []

    def expect(ok, what, got):
        if not ok:
            wrong.append("%s: got %r" % (what, got))

    expect(report["overall_state"] == "CRITICAL", "overall state", report["overall_state"])
    expect(badge == report["overall_state"], "the window's state badge", badge)
    titles = [c["title"] for c in report["conclusions"] or []]
    expect(fault.site_title in titles, "site conclusion", titles)
    # The control group is judged on its own few pings: with 5 of them at
    # 30 % loss one resolver may lose none by chance, and then "healthy" is
    # what the figures say.
    ctrl = [t["ping"]["loss_pct"] for t in report["control_targets"]]
    ctrl_lost = all(loss >= 1 for loss in ctrl)
    if fault.name == "gateway":
        want = "This machine is losing packets to the Internet in general" if ctrl_lost \
            else "This machine's Internet connection is healthy"
    else:
        want = "This machine's Internet connection is healthy"
        expect(not any(ctrl), "control targets clean", ctrl)
    expect(want in titles, "control-group conclusion (control loss %s)" % ctrl, titles)

    figures = {}
    lossy = right = 0
    for p in report["paths"]:
        expect(not p.get("error"), "path traced", (p["target"], p.get("error")))
        hops = p["hops"] or []
        expect([h["ip"] for h in hops] == [labnet.GW, labnet.ISP, p["target"]],
               "path %s runs gw, isp, target" % p["target"], [h["ip"] for h in hops])
        for h in hops:
            expect(set(h) <= HOP_KEYS, "hop keys", sorted(h))
            figures.setdefault(h["ip"], set()).add((h["loss_pct"], h["avg_ms"], h["jitter_ms"]))
        seg = p["suspect_segment"]
        if p["target"] in fault.lossy:
            lossy += 1
            ok = (seg is not None and seg["hop"] == fault.first_lossy_hop
                  and seg["previous_hop"] == fault.last_clean)
            right += ok
            if not ok:
                print("     path %s: stretch %s, hops %s" % (
                    p["target"], seg and seg["segment"],
                    [(h["ip"], h["loss_pct"]) for h in hops]))
        else:
            expect(seg is None, "no suspect segment on the clean path", (p["target"], seg))
            expect(not any(f["type"] in ("REAL_LOSS", "ICMP_RATELIMIT") for f in p["findings"] or []),
                   "no loss finding on the clean path", (p["target"], p["findings"]))
    for ip, seen in figures.items():
        expect(len(seen) == 1, "one set of figures for %s in every path" % ip, seen)
    return wrong, lossy, right


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--runs", type=int, default=1, help="quick and full runs per fault (default 1)")
    ap.add_argument("--keep", help="copy the exported reports into this folder")
    args = ap.parse_args()

    labnet.skip_unless_ready(labnet.WINDOW_TOOLS)
    dc = args.datacenter.split(",")
    if len(dc) != 6:
        sys.exit("--datacenter needs six addresses")
    os.makedirs(args.screenshots, exist_ok=True)

    work, mapfile, hosts, bindir = labnet.prepare_work("hopwise-random-", dc)

    lab = labnet.Lab("hwrnd%d" % os.getpid())
    xvfb = None
    failures = lossy = right = 0
    try:
        labnet.up_or_skip(lab, hosts)
        xvfb, display = start_xvfb()
        env_base = ["PATH=%s:/usr/bin:/bin:/usr/sbin:/sbin" % bindir, "HOPWISE_E2E_MAP=" + mapfile,
                    "DISPLAY=" + display, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work]
        for fault in faults(dc):
            lab.clear_rules()
            for box, rule in fault.rules:
                lab.inside(box, "iptables", *rule)
            for n in range(args.runs):
                for quick in (True, False):
                    name = "%s-%s-%d" % (fault.name, "quick" if quick else "full", n + 1)
                    t0 = time.monotonic()
                    try:
                        report, badge = run_once(name, quick, lab, display, args, work, env_base)
                    except Failure as e:
                        print("FAIL %s: %s" % (name, e), flush=True)
                        failures += 1
                        continue
                    wrong, n_lossy, n_right = judge(fault, report, badge, dc)
                    lossy += n_lossy
                    right += n_right
                    for line in wrong:
                        print("FAIL %s: %s" % (name, line))
                    failures += bool(wrong)
                    print("%s %s: %s, stretch right on %d of %d lossy paths, %.0f s" % (
                        "FAIL" if wrong else "ok  ", name, report["overall_state"], n_right, n_lossy,
                        time.monotonic() - t0), flush=True)
    finally:
        stop(xvfb)
        lab.down()
        shutil.rmtree(work, ignore_errors=True)
    print("screenshots in %s" % args.screenshots)
    fraction = right / lossy if lossy else 0
    print("stretch starts at the last clean hop: %d of %d lossy paths (%.2f; fails below %.2f)" % (
        right, lossy, fraction, MIN_FRACTION))
    if failures or fraction < MIN_FRACTION:
        print("FAIL: %d run(s) with wrong verdicts%s" % (
            failures, "" if fraction >= MIN_FRACTION else ", too few right stretches"))
        sys.exit(1)
    print("PASS: random loss through the window")


if __name__ == "__main__":
    main()

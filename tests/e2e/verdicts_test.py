#!/usr/bin/env python3
"""End to end, the conclusions under random loss: the shipped program in the
isolated lab (lab.py), driven through its window on Xvfb, while iptables
drops echo requests at random (-m statistic --mode random).

Two scenarios, each run as quick and as full tests:
  background  every box loses about 0.5 % of the echo requests addressed to
              it, as healthy networks do: no conclusion may raise an alarm.
  gateway     the customer's gateway loses 10 % of what it forwards: no
              conclusion may call this machine's connection healthy, and in
              a full test a suspect segment must start at the gateway (a
              quick test's 30 echo requests to the router after it all come
              back in 4 % of runs at 10 %, and then the counts cannot place
              the start: there, the loss must be found, anywhere).

Every verdict must hold in every run. Per scenario the shares of runs with
each verdict are printed, and how many runs showed the confirmation step on
the progress screen (the window's log is read from the report: the extra
echo requests are in the targets' series).

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
"""

import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("e2e", "window")
import lab as labnet  # noqa: E402
from random_loss_test import run_once  # noqa: E402
from xdriver import Failure, start_xvfb, stop  # noqa: E402

HEALTHY_TITLES = ("This machine's Internet connection is healthy",
                  "One public service is losing packets, not this machine's line")


def drop(chain, probability, match=()):
    return ["-A", chain, "-p", "icmp", "--icmp-type", "echo-request", *match,
            "-m", "statistic", "--mode", "random", "--probability", probability, "-j", "DROP"]


SCENARIOS = {
    # Every box drops 0.5 % of the echo requests it answers itself.
    "background": [(box, drop("INPUT", "0.005")) for box in labnet.BOXES if box != "c"],
    # The gateway drops 10 % of what it forwards from the customer.
    "gateway": [("gw", drop("FORWARD", "0.10", ["-i", "to-c"]))],
}


def scheduled(quick):
    """Echo requests a target's series holds without confirmation:
    (control, datacenter) = own pings, plus the last-hop pings."""
    return (10, 15) if quick else (20, 30)


def judge(scenario, report, badge, quick):
    wrong = []

    def expect(ok, what, got):
        if not ok:
            wrong.append("%s: got %r" % (what, got))

    conclusions = report["conclusions"] or []
    titles = [c["title"] for c in conclusions]
    expect(badge == report["overall_state"], "the window's state badge", badge)
    if scenario == "background":
        alarms = [c["title"] for c in conclusions if c["level"] in ("WARNING", "CRITICAL")]
        expect(not alarms, "no alarm on a healthy line", alarms)
        expect(report["overall_state"] == "OK", "overall state", report["overall_state"])
    else:
        healthy = [t for t in titles if t in HEALTHY_TITLES]
        expect(not healthy, "no healthy claim about the customer's line", healthy)
        starts = [p["suspect_segment"]["previous_hop"] for p in report["paths"]
                  if p.get("suspect_segment")]
        if quick:
            alarms = [c["title"] for c in conclusions if c["level"] in ("WARNING", "CRITICAL")]
            expect(alarms, "the loss found", titles)
        else:
            expect(labnet.GW in starts, "a suspect segment starting at the gateway", starts)
    return wrong


def confirmed(report, quick):
    control, datacenter = scheduled(quick)
    return (any(t["ping"]["sent"] > control for t in report["control_targets"]) or
            any(t["ping"]["sent"] > datacenter for t in report["targets"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--runs", type=int, default=1, help="quick and full runs per scenario (default 1)")
    ap.add_argument("--keep", help="copy the exported reports into this folder")
    args = ap.parse_args()

    labnet.skip_unless_ready()
    dc = args.datacenter.split(",")
    if len(dc) != 6:
        sys.exit("--datacenter needs six addresses")
    os.makedirs(args.screenshots, exist_ok=True)

    work, mapfile, hosts, bindir = labnet.prepare_work("hopwise-verdicts-", dc)

    lab = labnet.Lab("hwvrd%d" % os.getpid())
    xvfb = None
    failures = 0
    try:
        labnet.up_or_skip(lab, hosts)
        xvfb, display = start_xvfb()
        env_base = ["PATH=%s:/usr/bin:/bin:/usr/sbin:/sbin" % bindir, "HOPWISE_E2E_MAP=" + mapfile,
                    "DISPLAY=" + display, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work]
        for scenario, rules in SCENARIOS.items():
            lab.clear_rules()
            for box, rule in rules:
                lab.inside(box, "iptables", *rule)
            held = ran = confirming = 0
            for n in range(args.runs):
                for quick in (True, False):
                    name = "%s-%s-%d" % (scenario, "quick" if quick else "full", n + 1)
                    t0 = time.monotonic()
                    ran += 1
                    try:
                        report, badge = run_once(name, quick, lab, display, args, work, env_base)
                    except Failure as e:
                        print("FAIL %s: %s" % (name, e), flush=True)
                        failures += 1
                        continue
                    wrong = judge(scenario, report, badge, quick)
                    confirming += confirmed(report, quick)
                    held += not wrong
                    for line in wrong:
                        print("FAIL %s: %s" % (name, line))
                    failures += bool(wrong)
                    print("%s %s: %s, %s, %.0f s" % (
                        "FAIL" if wrong else "ok  ", name, report["overall_state"],
                        "; ".join("%s %s" % (c["level"], c["title"]) for c in report["conclusions"] or []),
                        time.monotonic() - t0), flush=True)
            print("%s: every verdict held in %d of %d runs; confirmation pings in %d" % (
                scenario, held, ran, confirming), flush=True)
    finally:
        stop(xvfb)
        lab.down()
        shutil.rmtree(work, ignore_errors=True)
    print("screenshots in %s" % args.screenshots)
    if failures:
        print("FAIL: %d run(s) with wrong verdicts" % failures)
        sys.exit(1)
    print("PASS: the conclusions hold under background loss and at a lossy gateway")


if __name__ == "__main__":
    main()

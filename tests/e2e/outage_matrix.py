#!/usr/bin/env python3
"""End to end, momentary outages of the customer's own line: the shipped
program in the isolated lab (lab.py), driven through its window on Xvfb,
while the customer's gateway goes dark for a moment (lab.Outage: an nft table
in the gateway's namespace, on a timer that counts from the run's first
probe).

The cells of the matrix:
  length    the gateway dark for 2 s or 5 s, once;
  moment    starting at a share of the run's length: early 0.02, middle 0.20,
            late 0.60. On the build before the scheduler was rewritten (a
            full run of 22 s, a quick test of 10 s) these fall in its phase 1
            (public services only), phase 2 (datacenter targets beside the
            public services' second half) and phase 3 (one path after
            another). The run's length is measured first on the clean lab
            (one clean run per kind of run, which must itself be judged true
            and name no outage), or given with --lengths;
  variant   forward: the gateway forwards nothing to or from the client but
            answers itself; gateway: the gateway itself is dark too;
  kind      full run or quick test;
and the flap: the gateway forwards nothing for 0.5 s every 5 s, the whole run.

A run is judged from its exported .json. It is FALSE when a conclusion
blames a site ("The loss is isolated to ..."), a public resolver ("One public
service is losing packets, not this machine's line"), a stretch beyond the
customer's gateway ("Path to X: loss starts at hop N" whose suspect stretch
starts past the gateway: the transit or the site's end), or calls the line
healthy ("This machine's Internet connection is healthy") at HIGH or MEDIUM.
It NAMES the outage when a conclusion has the title "This machine's
connection dropped out". The outage hit a group (the public services, each
site) when an echo of that group was lost: on the clean lab nothing else
loses one.

Every run must be true, and a one-time outage that hit two groups or more
must be named (a flap's half second is too short to be told from chance and
need not be). A table of false and named shares per cell ends the output.

  outage_matrix.py --binary B --datacenter A,B,C,D,E,F --screenshots DIR
                   [--runs 2] [--cells REGEX] [--sample] [--lengths full=22,quick=10.1]

--sample runs the few cells CI runs (one run each); without it, the whole
matrix (26 cells; at --runs 2 about 25 minutes).

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
"""

import argparse
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("e2e", "window")
import lab as labnet  # noqa: E402
from random_loss_test import run_once  # noqa: E402
from xdriver import Failure, start_xvfb, stop  # noqa: E402

MOMENTS = {"early": 0.02, "middle": 0.20, "late": 0.60}
LENGTHS = (2, 5)
VARIANTS = ("forward", "gateway")
FLAP_START, FLAP_LENGTH, FLAP_EVERY = 2.5, 0.5, 5.0

OUTAGE_TITLE = "This machine's connection dropped out"
HEALTHY_TITLE = "This machine's Internet connection is healthy"
ONE_SERVICE_TITLE = "One public service is losing packets, not this machine's line"
SITE_ONE_TITLE = re.compile(r"The loss is isolated to (.+)$")
PATH_TITLE = re.compile(r"Path to (\S+): loss starts at hop (\d+)$")

# The cells CI samples: an outage in the middle of each kind of run, one
# early in a quick test with the gateway itself dark, and the flap; about two
# minutes with the two clean runs that measure the lengths.
SAMPLE = ("quick 2 s middle forward", "quick 5 s early gateway", "full 5 s middle forward",
          "quick flap forward")


class Cell:
    def __init__(self, kind, variant, length=None, moment=None):
        self.kind, self.variant, self.length, self.moment = kind, variant, length, moment
        if length is None:
            self.name = "%s flap %s" % (kind, variant)
        else:
            self.name = "%s %d s %s %s" % (kind, length, moment, variant)

    @property
    def flap(self):
        return self.length is None

    def outage(self, lab, log_path, run_length):
        if self.flap:
            return labnet.Outage(lab, log_path, [(FLAP_START, FLAP_LENGTH)],
                                 gateway_dark=self.variant == "gateway", every=FLAP_EVERY)
        return labnet.Outage(lab, log_path, [(MOMENTS[self.moment] * run_length, self.length)],
                             gateway_dark=self.variant == "gateway")


def all_cells():
    cells = []
    for kind in ("full", "quick"):
        for length in LENGTHS:
            for moment in MOMENTS:
                for variant in VARIANTS:
                    cells.append(Cell(kind, variant, length, moment))
        cells.append(Cell(kind, "forward"))
    return cells


def false_statements(report, outage=True):
    """What the report says that an outage of this machine's line makes
    untrue, one text per conclusion; without an outage (the clean lab) a
    healthy line is the truth, and any blame still false."""
    wrong = []
    paths = {p["target"]: p for p in report["paths"] or []}
    for c in report["conclusions"] or []:
        title = c["title"]
        if title == ONE_SERVICE_TITLE:
            wrong.append("blames a public service: " + title)
        elif SITE_ONE_TITLE.match(title):
            wrong.append("blames a site: " + title)
        elif outage and title == HEALTHY_TITLE and c["confidence"] in ("HIGH", "MEDIUM"):
            wrong.append("calls the line healthy at %s" % c["confidence"])
        elif PATH_TITLE.match(title):
            target, hop = PATH_TITLE.match(title).groups()
            seg = (paths.get(target) or {}).get("suspect_segment") or {}
            previous = seg.get("previous_hop")
            if previous is None:  # no segment recorded: the hop before, by its number
                before = [h["ip"] for h in (paths.get(target) or {}).get("hops") or []
                          if h["hop"] == int(hop) - 1]
                previous = "" if hop == "1" else (before[0] if before else "?")
            # The stretch into the gateway ("? -> gw") or out of it is the
            # customer's own line; any later one blames the transit or the site.
            if previous not in ("", labnet.GW):
                wrong.append("blames a stretch past the gateway (%s): %s" % (
                    seg.get("segment", "after hop %s" % hop), title))
    return wrong


def named(report):
    return any(c["title"] == OUTAGE_TITLE for c in report["conclusions"] or [])


def lost_an_echo(ping):
    # Either way: a run may leave an outage's echoes out of its figures, the
    # samples keep them.
    return ping["received"] < ping["sent"] or any(not s["ok"] for s in ping.get("samples") or [])


def groups_hit(report):
    """The groups that lost an echo: "public" and each site's name."""
    hit = set()
    for t in report["control_targets"] or []:
        if lost_an_echo(t["ping"]):
            hit.add("public")
    for t in report["targets"] or []:
        if lost_an_echo(t["ping"]):
            hit.add(t["site"])
    return hit


def judge(cell, report):
    """(false statements, named, groups hit, what is missing)"""
    wrong = false_statements(report, outage=cell is not None)
    hit = groups_hit(report)
    missing = []
    if cell is None:
        if named(report):
            missing.append("an outage named on the clean lab")
    elif not hit:
        # Then the cell measured nothing: the lab, not the program, failed.
        missing.append("the gateway's outage cost no echo of any group")
    elif not cell.flap and len(hit) >= 2 and not named(report):
        missing.append("the outage not named (it hit %s)" % ", ".join(sorted(hit)))
    return wrong, named(report), hit, missing


def summary(report):
    return "; ".join("%s %s %s" % (c["level"], c["confidence"], c["title"])
                     for c in report["conclusions"] or [])


class Tally:
    def __init__(self):
        self.runs = self.false = self.named = self.hit2 = self.failed = 0


def print_grid(tallies):
    """The same shares laid out by moment and length, one grid per variant:
    "false/runs named/runs"."""
    columns = [(kind, length) for kind in ("full", "quick") for length in LENGTHS]
    for variant in VARIANTS:
        rows = [(moment, [Cell(kind, variant, length, moment).name for kind, length in columns])
                for moment in MOMENTS]
        rows.append(("flap", [Cell(kind, variant).name if length == LENGTHS[0] else None
                              for kind, length in columns]))
        if not any(name in tallies for _, names in rows for name in names):
            continue
        print()
        print("%-8s" % variant + "".join("%16s" % ("%s %d s" % c) for c in columns)
              + "   (false named, of runs)")
        for moment, names in rows:
            if not any(name in tallies for name in names):
                continue
            cells = []
            for name in names:
                t = tallies.get(name)
                done = t.runs - t.failed if t else 0
                cells.append("%16s" % ("%d/%d %d/%d" % (t.false, done, t.named, done) if t else ""))
            print("%-8s" % moment + "".join(cells))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--runs", type=int, help="runs per cell (default 2, with --sample 1)")
    ap.add_argument("--cells", help="only the cells whose name matches this regular expression")
    ap.add_argument("--sample", action="store_true", help="only the few cells CI runs")
    ap.add_argument("--lengths", help="the run's lengths in seconds, as full=S,quick=S, instead of measuring them")
    ap.add_argument("--keep", help="copy the exported reports into this folder")
    args = ap.parse_args()

    labnet.skip_unless_ready(labnet.WINDOW_TOOLS + ("nft",))
    dc = args.datacenter.split(",")
    if len(dc) != 6:
        sys.exit("--datacenter needs six addresses")
    runs = args.runs or (1 if args.sample else 2)
    cells = all_cells()
    if args.sample:
        cells = [c for c in cells if c.name in SAMPLE]
    if args.cells:
        cells = [c for c in cells if re.search(args.cells, c.name)]
    lengths = {}
    if args.lengths:
        for part in args.lengths.split(","):
            kind, _, secs = part.partition("=")
            lengths[kind] = float(secs)
    os.makedirs(args.screenshots, exist_ok=True)

    work, mapfile, hosts, bindir = labnet.prepare_work("hopwise-outage-", dc)
    lab = labnet.Lab("hwout%d" % os.getpid())
    xvfb = None
    tallies = {}
    reasons = {}  # what was wrong: runs
    failures = 0
    try:
        labnet.up_or_skip(lab, hosts)
        lab.outage_table()
        xvfb, display = start_xvfb()

        def one_run(name, quick, cell, run_length):
            """One run; returns its report and the outage's dark times, or
            raises Failure."""
            log_path = os.path.join(work, name + ".probes")
            open(log_path, "w").close()
            os.chmod(log_path, 0o666)
            env = ["PATH=%s:/usr/bin:/bin:/usr/sbin:/sbin" % bindir, "HOPWISE_E2E_MAP=" + mapfile,
                   "HOPWISE_E2E_PROBE_LOG=" + log_path, "DISPLAY=" + display, "LANG=C.UTF-8",
                   "LC_ALL=C.UTF-8", "HOME=" + work]
            t0 = time.monotonic()
            outage = cell.outage(lab, log_path, run_length) if cell else None
            if outage:
                outage.start()
            try:
                report, _ = run_once(name, quick, lab, display, args, work, env, kind="Outage")
            finally:
                if outage:
                    outage.stop()
            if outage and outage.error:
                raise Failure("the outage timer: %s" % outage.error)
            print("     %s took %.0f s through the window" % (name, time.monotonic() - t0), flush=True)
            return report, outage.relative() if outage else [], labnet.probe_span(log_path)

        def report_run(name, cell, report, dark, span):
            wrong, said, hit, missing = judge(cell, report)
            bad = wrong + missing
            when = ", ".join("%.2f-%.2f s" % d for d in dark[:3]) + (" ..." if len(dark) > 3 else "")
            print("%s %s: %s, hit %s, dark %s of %.1f s of probes" % (
                "FAIL" if bad else "ok  ", name, report["overall_state"],
                ", ".join(sorted(hit)) or "nothing", when or "never", span or 0), flush=True)
            print("     %s" % summary(report), flush=True)
            for line in bad:
                print("     WRONG: %s" % line, flush=True)
            for why in {line.split(" (")[0].split(":")[0] for line in bad}:
                reasons[why] = reasons.get(why, 0) + 1
            return wrong, said, hit, bad

        for kind in sorted({c.kind for c in cells}):
            if kind in lengths:
                continue
            name = "clean-%s" % kind
            try:
                report, _, span = one_run(name, kind == "quick", None, None)
            except Failure as e:
                print("FAIL %s: %s" % (name, e), flush=True)
                failures += 1
                continue
            lengths[kind] = span
            failures += bool(report_run(name, None, report, [], span)[3])
        print("run lengths: %s" % ", ".join("%s %.1f s" % kv for kv in sorted(lengths.items())), flush=True)

        for cell in cells:
            if cell.kind not in lengths:
                continue
            tally = tallies.setdefault(cell.name, Tally())
            for n in range(runs):
                name = "%s-%d" % (cell.name.replace(" ", "-"), n + 1)
                tally.runs += 1
                try:
                    report, dark, span = one_run(name, cell.kind == "quick", cell, lengths[cell.kind])
                except Failure as e:
                    print("FAIL %s: %s" % (name, e), flush=True)
                    tally.failed += 1
                    failures += 1
                    continue
                wrong, said, hit, bad = report_run(name, cell, report, dark, span)
                tally.false += bool(wrong)
                tally.named += said
                tally.hit2 += len(hit) >= 2
                failures += bool(bad)
    finally:
        stop(xvfb)
        lab.down()
        shutil.rmtree(work, ignore_errors=True)

    print()
    print("%-28s %5s %7s %7s %13s" % ("cell", "runs", "false", "named", "hit 2 groups"))
    for name, t in tallies.items():
        done = t.runs - t.failed
        print("%-28s %5d %7s %7s %13s%s" % (name, t.runs, "%d/%d" % (t.false, done),
                                            "%d/%d" % (t.named, done), "%d/%d" % (t.hit2, done),
                                            "  (%d did not finish)" % t.failed if t.failed else ""))
    print_grid(tallies)
    total = sum(t.runs - t.failed for t in tallies.values())
    print("false in %d of %d runs, the outage named in %d" % (
        sum(t.false for t in tallies.values()), total, sum(t.named for t in tallies.values())))
    print("screenshots in %s" % args.screenshots)
    if failures:
        for why, n in sorted(reasons.items(), key=lambda kv: -kv[1]):
            print("  %3d run(s): %s" % (n, why))
        print("FAIL: %d run(s) wrong: a false verdict, or an outage that hit two groups not named "
              "(the WRONG lines above say which)" % failures)
        sys.exit(1)
    print("PASS: every verdict true, every outage that hit two groups named")


if __name__ == "__main__":
    labnet.end_on_terminate()
    main()

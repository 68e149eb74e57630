#!/usr/bin/env python3
"""Benchmark of a run's length (not a test: it prints figures).

Full runs and quick tests of the built program on the clean network lab
(tests/e2e/lab.py: namespaces, 198.18.0.0/15 only, no uplink), driven
through the window on Xvfb as the end-to-end tests drive it, side by side
with a reference build of the program before its scheduler was rewritten
(commit 7f91dbe). The two run in pairs in the same lab, in turn and in
alternating order (reference first, then the program first), so a machine
that grows busier slows both alike.

A run's length is what its probes take: from the first probe's start to the
last probe's end, as the probe wrappers note them (HOPWISE_E2E_PROBE_LOG).
The window's own start and the export are left out; they are the same in
both builds and not what the schedule changes.

Printed per kind of run: min, median and max of each build, the ratio of the
medians and the median of the ratios pair by pair.

  run_length_bench.py --build BUILD_DIR [--reference BINARY] [--rounds 5]

Without --reference, commit 7f91dbe is checked out in a scratch worktree,
built once (only the program, with the build folder's datacenter addresses)
and kept as BUILD_DIR/bench-reference-7f91dbe/hopwise-client. Root only.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
REPO = os.path.dirname(TESTS)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("e2e", "window")
import lab as labnet  # noqa: E402
from random_loss_test import run_once  # noqa: E402
from xdriver import start_xvfb, stop  # noqa: E402

REFERENCE_COMMIT = "7f91dbe"
DATACENTER_VARS = ("HOPWISE_ORL_EDGE_A", "HOPWISE_ORL_EDGE_B", "HOPWISE_ORL_RTR1",
                   "HOPWISE_ORL_RTR2", "HOPWISE_MIA_EDGE", "HOPWISE_MIA_RTR")


def cached_datacenter(build):
    """The six datacenter addresses the build folder was configured with."""
    values = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"(HOPWISE_[A-Z0-9_]+):[A-Z]+=(.*)$", line.strip())
            if m:
                values[m.group(1)] = m.group(2)
    missing = [v for v in DATACENTER_VARS if v not in values]
    if missing:
        sys.exit("%s/CMakeCache.txt lacks %s" % (build, ", ".join(missing)))
    return [values[v] for v in DATACENTER_VARS]


def build_reference(build, dc):
    """The reference program, built from a scratch worktree of the commit
    unless already cached in the build folder."""
    cache = os.path.join(build, "bench-reference-" + REFERENCE_COMMIT)
    binary = os.path.join(cache, "hopwise-client")
    if os.access(binary, os.X_OK):
        return binary
    scratch = tempfile.mkdtemp(prefix="hopwise-reference-")
    tree = os.path.join(scratch, "src")
    try:
        subprocess.run(["git", "-C", REPO, "worktree", "add", "--detach", tree, REFERENCE_COMMIT],
                       check=True, capture_output=True)
        defs = ["-D%s=%s" % (v, a) for v, a in zip(DATACENTER_VARS, dc)]
        print("building the reference %s in %s ..." % (REFERENCE_COMMIT, tree), flush=True)
        for step in (["cmake", "-S", tree, "-B", os.path.join(scratch, "build"),
                      "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DHOPWISE_BUILD_TESTS=OFF",
                      "-DHOPWISE_BUILD_BENCH=OFF", *defs],
                     ["cmake", "--build", os.path.join(scratch, "build"), "-j8", "--target",
                      "hopwise-client"]):
            # Its output only when it fails: an old tree's warnings are not news.
            done = subprocess.run(step, capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit("building the reference failed:\n%s" % (done.stdout + done.stderr)[-4000:])
        os.makedirs(cache, exist_ok=True)
        shutil.copy(os.path.join(scratch, "build", "hopwise-client"), binary)
    finally:
        subprocess.run(["git", "-C", REPO, "worktree", "remove", "--force", tree], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)
    return binary


class Program:
    def __init__(self, label, binary, screenshots):
        self.label, self.binary, self.screenshots, self.keep = label, binary, screenshots, None
        self.lengths = {"quick": [], "full": []}


def figures(values):
    return "%6.2f %6.2f %6.2f" % (min(values), statistics.median(values), max(values))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the build folder of the program under test")
    ap.add_argument("--reference", help="the reference build's hopwise-client (default: build %s)" %
                    REFERENCE_COMMIT)
    ap.add_argument("--rounds", type=int, default=5, help="pairs of runs of each kind (default 5)")
    args = ap.parse_args()

    labnet.skip_unless_ready(labnet.WINDOW_TOOLS)
    dc = cached_datacenter(args.build)
    reference = args.reference or build_reference(args.build, dc)
    work, mapfile, hosts, bindir = labnet.prepare_work("hopwise-runlength-", dc)
    shots = os.path.join(work, "screenshots")
    os.makedirs(shots)
    tested = Program("this build", os.path.join(args.build, "hopwise-client"), shots)
    before = Program(REFERENCE_COMMIT, reference, shots)
    lab = labnet.Lab("hwlen%d" % os.getpid())
    xvfb = None
    ratios = {"quick": [], "full": []}
    try:
        labnet.up_or_skip(lab, hosts)
        xvfb, display = start_xvfb()
        for n in range(args.rounds):
            for kind in ("quick", "full"):
                pair = (before, tested) if n % 2 == 0 else (tested, before)
                for prog in pair:
                    name = "%s-%s-%d" % ("reference" if prog is before else "tested", kind, n + 1)
                    log_path = os.path.join(work, name + ".probes")
                    open(log_path, "w").close()
                    env = ["PATH=%s:/usr/bin:/bin:/usr/sbin:/sbin" % bindir, "HOPWISE_E2E_MAP=" + mapfile,
                           "HOPWISE_E2E_PROBE_LOG=" + log_path, "DISPLAY=" + display,
                           "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work]
                    report, _ = run_once(name, kind == "quick", lab, display, prog, work, env, kind="Length")
                    span = labnet.probe_span(log_path)
                    if span is None:
                        sys.exit("%s: the probe wrappers noted no probe" % name)
                    prog.lengths[kind].append(span)
                    print("%-20s %6.2f s  %s" % (name, span, report["overall_state"]), flush=True)
                ratios[kind].append(tested.lengths[kind][-1] / before.lengths[kind][-1])
    finally:
        stop(xvfb)
        lab.down()
        shutil.rmtree(work, ignore_errors=True)

    print()
    print("run length in seconds, %d pairs each, clean lab" % args.rounds)
    print("%-6s %-12s %6s %6s %6s" % ("kind", "build", "min", "median", "max"))
    for kind in ("full", "quick"):
        for prog in (before, tested):
            print("%-6s %-12s %s" % (kind, prog.label, figures(prog.lengths[kind])))
        print("%-6s %-12s %.2f (ratio of the medians); pair by pair %s" % (
            kind, "ratio", statistics.median(tested.lengths[kind]) / statistics.median(before.lengths[kind]),
            figures(ratios[kind])))


if __name__ == "__main__":
    labnet.end_on_terminate()
    main()

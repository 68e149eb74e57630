#!/usr/bin/env python3
"""A whole diagnosis in which every probe hangs, Quick and full side by side.

Every fake ping and traceroute (tests/fakes, first on PATH) hangs until it is
killed at its limit; the loopback check before the run still works, as on a
machine whose network is plainly down behind a working stack. Each run goes
through hopwise_lab_run inside `unshare -n` (no network at all) and prints
its wall-clock time. With the six traces run side by side, a run costs about
the pings' limits plus one trace's: the bounds asserted are the ones the
start screen promises, under a minute for Quick and two for a full test.
The report must still say what happened: every target timed out, so "The
test could not run", DEGRADED.

Exit status: 0 passed, 1 failed, 77 skipped.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

CONTROL = "198.18.0.1,198.18.0.2,198.18.0.3"
TARGETS = ",".join("198.18.10.%d:%s" % (i, "orlando" if i <= 4 else "miami") for i in range(1, 7))
BOUNDS = {"quick": 60.0, "full": 120.0}


def skip(why):
    print("SKIP: " + why)
    sys.exit(77)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def scenario(work):
    """A scenario folder in which every probe of a lab address hangs."""
    sc = os.path.join(work, "scenario")
    for prog in ("ping", "traceroute"):
        os.makedirs(os.path.join(sc, prog))
        open(os.path.join(sc, prog, "default.hang"), "w").close()
    os.makedirs(os.path.join(sc, "state"))  # the fakes note their hung children here
    return sc


def run_once(args, mode, work, out):
    sc = scenario(work)
    env = dict(os.environ, HOPWISE_FAKE_DIR=sc, PATH=args.fakes + ":/usr/bin:/bin",
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    cmd = ["unshare", "-n", args.lab_run, "--control", CONTROL, "--target", TARGETS]
    if mode == "quick":
        cmd += ["--quick", "1"]
    started = time.monotonic()
    proc = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=900)
    out[mode] = (time.monotonic() - started, proc, sc)


def check(mode, took, proc, sc):
    problems = []
    if proc.returncode != 0:
        problems.append("exit status %d, stderr %r" % (proc.returncode, proc.stderr[-400:]))
        return problems
    report = json.loads(proc.stdout)
    for group in ("control_targets", "targets"):
        for r in report[group]:
            if r["ping"]["sent"] != 0:
                problems.append("%s: %d requests counted as sent" % (r["target"]["ip"], r["ping"]["sent"]))
    if report["overall_state"] != "DEGRADED":
        problems.append("overall state %s, want DEGRADED" % report["overall_state"])
    titles = [c["title"] for c in report["conclusions"]]
    if titles[:1] != ["The test could not run: ping does not work on this machine"]:
        problems.append("conclusions %r" % titles)
    if took >= BOUNDS[mode]:
        problems.append("took %.1f s, more than %.0f s" % (took, BOUNDS[mode]))
    hung = []
    path = os.path.join(sc, "state", "hung_children")
    if os.path.exists(path):
        hung = [int(p) for p in open(path).read().split()]
    left = [p for p in hung if alive(p)]
    if left:
        problems.append("hung probe children still running: %s" % left)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lab-run", required=True)
    ap.add_argument("--fakes", required=True)
    args = ap.parse_args()
    if shutil.which("unshare") is None:
        skip("unshare is not installed")
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        skip("unshare -n is not permitted here; the probes are never run with a network")

    work = tempfile.mkdtemp(prefix="hopwise-hung-")
    out = {}
    try:
        runs = [threading.Thread(target=run_once, args=(args, mode, os.path.join(work, mode), out))
                for mode in ("quick", "full")]
        for mode, t in zip(("quick", "full"), runs):
            os.makedirs(os.path.join(work, mode))
            t.start()
        for t in runs:
            t.join()
        failed = False
        for mode in ("quick", "full"):
            took, proc, sc = out[mode]
            print("%s test with every probe hanging: %.1f s (bound %.0f s)" % (mode, took, BOUNDS[mode]))
            for p in check(mode, took, proc, sc):
                print("FAIL %s: %s" % (mode, p))
                failed = True
    finally:
        # Whatever the program left behind, by the ids the fakes noted.
        for mode in ("quick", "full"):
            path = os.path.join(work, mode, "scenario", "state", "hung_children")
            if os.path.exists(path):
                for pid in (int(p) for p in open(path).read().split()):
                    if alive(pid):
                        os.kill(pid, 9)
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        sys.exit(1)
    print("PASS: hung probes")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The terminal run (-run -quick) of the shipped program in the network lab
of lab.py, with the REAL ping and traceroute behind the probe wrappers and
no display at all: for the clean lab, loss into Orlando, loss at the
customer's own gateway, a ping that is not there and a machine without a
route, the exit status follows the result, the document on standard
output is the .txt saved in the working directory, and the saved .json
passes the same checks of its verdicts as the window's export does in
e2e_test.py.

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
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

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("e2e", "window")
import e2e_test  # noqa: E402
import lab as labnet  # noqa: E402

# Scenario of e2e_test.py -> the exit status its result must give.
STATUS = {"clean": 0, "orlando": 4, "gateway": 4, "noping": 5, "noroute": 4}


def wrappers(work, probes):
    bindir = os.path.join(work, "bin-" + "-".join(probes))
    os.makedirs(bindir)
    for prog in probes:
        shutil.copy(os.path.join(here, "probe_wrapper"), os.path.join(bindir, prog))
        os.chmod(os.path.join(bindir, prog), 0o755)
    for tool in ("bash", "sed"):
        os.symlink(shutil.which(tool), os.path.join(bindir, tool))
    return bindir


def probes_of(mapfile):
    """The probe wrappers and real programs still running for this test (they
    carry its address map in their environment)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("HOPWISE_E2E_MAP=" + mapfile).encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def check_ctrl_c(lab, work, mapfile, binary):
    """Ctrl+C while the real pings of the run's main round are out (all
    groups at once, in the first step): status 130, the line that says so, no
    probe left and no file."""
    folder = os.path.join(work, "ctrl-c")
    os.makedirs(folder)
    path = wrappers(folder, ("ping", "traceroute")) + ":/usr/bin:/bin:/usr/sbin:/sbin"
    cmd = ["ip", "netns", "exec", lab.ns("c"), "env", "-i", "PATH=" + path, "HOPWISE_E2E_MAP=" + mapfile,
           "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work, binary, "-run", "-lang", "en"]
    p = subprocess.Popen(cmd, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    problems = []
    try:
        seen = ""
        while not seen.startswith("[1/3]"):
            seen = p.stderr.readline().decode()
            if not seen:
                break
        end = time.monotonic() + 20
        while time.monotonic() < end and len(probes_of(mapfile)) < 3:
            time.sleep(0.05)
        if len(probes_of(mapfile)) < 3:
            problems.append("no pings out in the first step")
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=30)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    last = err.decode().rstrip("\n").split("\n")[-1]
    if p.returncode != 130:
        problems.append("exit status %d" % p.returncode)
    if last != "Cancelled: the test was stopped and no file was saved.":
        problems.append("last line %r" % last)
    if out:
        problems.append("standard output %r" % out[:100])
    left = [f for f in os.listdir(folder) if not f.startswith("bin-")]
    if left:
        problems.append("files left %r" % left)
    end = time.monotonic() + 10
    while time.monotonic() < end and probes_of(mapfile):
        time.sleep(0.05)
    if probes_of(mapfile):
        problems.append("probes left %r" % probes_of(mapfile))
    for problem in problems:
        print("FAIL ctrl-c: %s" % problem, flush=True)
    if not problems:
        print("ok   ctrl-c: cancelled in the first step, nothing left", flush=True)
    return 1 if problems else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    args = ap.parse_args()
    labnet.skip_unless_ready(("sed",))
    labnet.end_on_terminate()
    dc = args.datacenter.split(",")
    work = tempfile.mkdtemp(prefix="hopwise-terminal-lab-")
    os.chmod(work, 0o755)
    mapfile, hosts = labnet.write_address_map(work, dc)
    lab = labnet.Lab("hwterm%d" % os.getpid())
    failures = 0
    try:
        labnet.up_or_skip(lab, hosts)
        for sc in e2e_test.build_scenarios(dc):
            if sc.name not in STATUS:
                continue
            print("== %s" % sc.name, flush=True)
            lab.clear_rules()
            if sc.setup:
                sc.setup(lab)
            for box, rule in sc.rules:
                lab.inside(box, "iptables", *rule)
            folder = os.path.join(work, sc.name)
            os.makedirs(folder)
            path = wrappers(folder, sc.probes)
            if len(sc.probes) == 2:
                path += ":/usr/bin:/bin:/usr/sbin:/sbin"
            customer = "E2E %s" % sc.name
            cmd = ["ip", "netns", "exec", lab.ns("c"), "env", "-i", "PATH=" + path,
                   "HOPWISE_E2E_MAP=" + mapfile, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work,
                   args.binary, "-run", "-quick", "-lang", "en", "-name", customer]
            try:
                r = subprocess.run(cmd, cwd=folder, capture_output=True, timeout=300)
            finally:
                if sc.undo:
                    sc.undo(lab)
            e2e_test.expect.failed = []
            expect = e2e_test.expect
            err = r.stderr.decode()
            expect(r.returncode == STATUS[sc.name], "exit status", (r.returncode, err[-300:]))
            files = sorted(glob.glob(os.path.join(folder, "dorvantex-hopwise-*")))
            expect([os.path.splitext(f)[1] for f in files] == [".json", ".png", ".txt"], "the three files", files)
            if len(files) == 3:
                with open(files[2], "rb") as f:
                    expect(r.stdout == f.read(), "standard output is the .txt saved", r.stdout[:200])
                with open(files[0], encoding="utf-8") as f:
                    report = json.load(f)
                expect(report["customer"] == customer, "customer", report["customer"])
                sc.check(report)
                state = report["overall_state"]
            else:
                state = "?"
            if expect.failed:
                failures += 1
                for line in expect.failed:
                    print("FAIL %s: %s" % (sc.name, line), flush=True)
            else:
                print("ok   %s: %s, exit status %d" % (sc.name, state, r.returncode), flush=True)
        lab.clear_rules()
        print("== ctrl-c", flush=True)
        failures += check_ctrl_c(lab, work, mapfile, args.binary)
    finally:
        lab.down()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("FAIL: %d scenario(s)" % failures)
        return 1
    print("PASS: terminal run in the lab")
    return 0


if __name__ == "__main__":
    sys.exit(main())

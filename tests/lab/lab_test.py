#!/usr/bin/env python3
"""The measurement engine with the REAL ping and traceroute, in the network
lab of tests/e2e/lab.py (namespaces joined by veth pairs, no uplink, every
address in 198.18.0.0/15, so no probe can leave it).

Three scenarios run through hopwise_lab_run inside the client namespace,
each checked by check_lab.py:

  clean      nothing is lost: state OK, no loss finding anywhere;
  ratelimit  isp, the middle router, answers at most one echo request a
             second itself and forwards everything: its hop is named a
             rate limit, not loss;
  loss       half the echo requests on the link isp -> Orlando are lost at
             random: real loss at the Orlando stand-in, the segment
             isp -> stand-in suspected, state CRITICAL.

  lab_test.py --lab-run LAB_RUN [--keep DIR]   run and check the scenarios
  lab_test.py --record DIR                     save real ping/traceroute
                                               outputs (the probe fixtures)

Root only: otherwise, or without namespaces, it reports a skip (77). The
lab's namespaces and /etc/netns entries are removed on every way out.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402
testdirs.use("lab", "e2e")
import check_lab  # noqa: E402
import lab as labnet  # noqa: E402

# The real programs only: the lab must not pick up the test fakes.
REAL_PATH = "PATH=/usr/sbin:/usr/bin:/sbin:/bin"
# A scenario that has not ended by then is stuck; the bound keeps the lab's
# removal ahead of the test runner's own limit.
SCENARIO_BOUND_S = 120

# isp answers at most one echo request a second itself.
RATELIMIT = [("isp", ["-A", "OUTPUT", "-p", "icmp", "--icmp-type", "echo-reply", "-m", "limit",
                      "--limit", "1/second", "--limit-burst", "1", "-j", "ACCEPT"]),
             ("isp", ["-A", "OUTPUT", "-p", "icmp", "--icmp-type", "echo-reply", "-j", "DROP"])]
# Half the echo requests towards Orlando are lost. Traces are not touched, so
# the path itself stays the same in every run.
LOSS = [("isp", ["-A", "FORWARD", "-o", "to-orl", "-p", "icmp", "--icmp-type", "echo-request",
                 "-m", "statistic", "--mode", "random", "--probability", "0.5", "-j", "DROP"])]

# name, rules, packets per target, packets per hop
SCENARIOS = [("clean", [], 10, 5), ("ratelimit", RATELIMIT, 10, 5), ("loss", LOSS, 20, 20)]


def run_scenario(lab, lab_run, name, packets, hop_packets, work):
    """Runs the engine once; returns the report's path, or None with the
    reason printed."""
    targets = "%s:orlando,%s:miami" % (check_lab.T1, check_lab.T2)
    report, log = os.path.join(work, name + ".json"), os.path.join(work, name + ".log")
    cmd = ["ip", "netns", "exec", lab.ns("c"), "env", REAL_PATH, lab_run,
           "--packets", str(packets), "--hop-packets", str(hop_packets), "--max-ttl", "8",
           "--timeout-ms", "1000", "--control", check_lab.CONTROL, "--target", targets]
    with open(report, "w") as out, open(log, "w") as err:
        try:
            status = subprocess.run(cmd, stdout=out, stderr=err, timeout=SCENARIO_BOUND_S).returncode
        except subprocess.TimeoutExpired:
            print("FAIL %s: the driver did not end within %d s" % (name, SCENARIO_BOUND_S))
            return None
    if status != 0:
        with open(log) as f:
            print("FAIL %s: the driver failed (status %d):\n%s" % (name, status, f.read()))
        return None
    return report


def check(lab, lab_run, keep):
    work = tempfile.mkdtemp(prefix="hopwise-lab-")
    failed = 0
    try:
        for name, rules, packets, hop_packets in SCENARIOS:
            print("== lab scenario: %s" % name, flush=True)
            lab.clear_rules()
            for box, rule in rules:
                lab.inside(box, "iptables", *rule)
            path = run_scenario(lab, lab_run, name, packets, hop_packets, work)
            if path is None:
                failed += 1
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            found = check_lab.verdicts(name, json.loads(text))
            if found:
                failed += 1
                print("FAIL %s:" % name, *found, sep="\n  ")
                print(text)
            else:
                print("ok   %s" % name)
    finally:
        lab.clear_rules()
        if keep:
            os.makedirs(keep, exist_ok=True)
            for f in os.listdir(work):
                shutil.copy(os.path.join(work, f), keep)
        shutil.rmtree(work, ignore_errors=True)
    return failed


def record(lab, out):
    """Real outputs of the probes in the lab's situations, for the parser's
    fixtures (tests/fixtures/probe/<dialect>/). Kept whatever the exit status."""
    os.makedirs(out, exist_ok=True)

    def rec(name, *cmd):
        r = lab.inside("c", "env", "LC_ALL=C", *cmd, check=False)
        os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
        with open(os.path.join(out, name), "w") as f:
            f.write(r.stdout + r.stderr)
        print("recorded %s" % name)

    t1 = check_lab.T1
    rec("iputils/ping_clean.txt", "ping", "-n", "-c", "10", "-i", "0.25", "-W", "1", t1)
    rec("iputils/ping_unreachable.txt", "ping", "-n", "-c", "5", "-i", "0.25", "-W", "1", "198.18.9.9")
    rec("traceroute/traceroute_clean.txt", "traceroute", "-n", "-q", "2", "-w", "1", "-m", "8", t1)
    # On the isp -> Orlando link, where nobody answers for the address.
    rec("traceroute/traceroute_unreachable.txt", "traceroute", "-n", "-q", "2", "-w", "1", "-m", "6",
        "198.18.4.99")
    for box, rule in LOSS:
        lab.inside(box, "iptables", *rule)
    rec("iputils/ping_partial_loss.txt", "ping", "-n", "-c", "20", "-i", "0.25", "-W", "1", t1)
    lab.clear_rules()
    lab.inside("orl", "iptables", "-A", "INPUT", "-p", "icmp", "--icmp-type", "echo-request",
               "-j", "DROP")
    rec("iputils/ping_no_reply.txt", "ping", "-n", "-c", "5", "-i", "0.25", "-W", "1", t1)
    lab.clear_rules()
    # isp sends no time-exceeded: its hop shows only stars.
    lab.inside("isp", "iptables", "-A", "OUTPUT", "-p", "icmp", "--icmp-type", "time-exceeded",
               "-j", "DROP")
    rec("traceroute/traceroute_star_hop.txt", "traceroute", "-n", "-q", "2", "-w", "1", "-m", "8", t1)
    lab.clear_rules()
    # The interval an unprivileged user may not go below.
    rec("iputils/ping_interval_refused.txt", "setpriv", "--reuid=65534", "--regid=65534",
        "--clear-groups", "ping", "-n", "-c", "3", "-i", "0.001", "-W", "1", t1)


def main():
    ap = argparse.ArgumentParser()
    what = ap.add_mutually_exclusive_group(required=True)
    what.add_argument("--lab-run", help="the hopwise_lab_run driver")
    what.add_argument("--record", metavar="DIR", help="save real probe outputs into DIR")
    ap.add_argument("--keep", metavar="DIR", help="copy each scenario's report and log into DIR")
    args = ap.parse_args()

    labnet.skip_unless_ready()
    labnet.end_on_terminate()
    lab = labnet.Lab("hwlab%d" % os.getpid())
    try:
        labnet.up_or_skip(lab, check_lab.HOSTS)
        if args.record:
            record(lab, args.record)
            return 0
        failed = check(lab, os.path.abspath(args.lab_run), args.keep)
    finally:
        lab.down()
    if failed:
        print("FAIL: %d lab scenario(s)" % failed)
        return 1
    print("PASS: lab scenarios with the real probes")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The terminal watch (-watch) of the shipped program in two network labs of
lab.py at the same time, with the REAL ping and traceroute behind the probe
wrappers and no display: one lab stays clean and its watch must find no
episode; in the other, 20 % of the echo requests towards Orlando are dropped
for 60 s from a random moment between 30 s and 90 s after the watch began,
and its watch must find an episode of Orlando (not of the public services)
starting within 15 s of the moment the loss began, with a diagnosis that
names the Orlando stretch. Both exit statuses follow the table of
report/exit_status.h. HOME and XDG_STATE_HOME are folders of the test's own,
so no real journal is touched.

It prints the figures of each watch: echoes per second (from its rounds),
the CPU time of the program and of every child it waited for (wait4), its
VmRSS at one minute and near the end, and its journal's size near the end.
With --duration and --only clean it measures a longer clean watch by hand,
with --at naming the seconds at which to take the figures.

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
"""

import argparse
import glob
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import lab as labnet  # noqa: E402

LOSS_TABLE = "hopwise_watch_loss"
LOSS_RULES = """table inet %s {
  chain forward {
    type filter hook forward priority -10; policy accept;
    oifname "to-orl" icmp type echo-request numgen random mod 100 < 20 drop
  }
}
""" % LOSS_TABLE
ORLANDO_SITE_TITLE = "The loss is isolated to ORLANDO"
START_SLACK_S = 15


def nft(lab, box, script):
    r = subprocess.run(["ip", "netns", "exec", lab.ns(box), "nft", "-f", "-"], input=script,
                       capture_output=True, text=True, timeout=10)
    if r.returncode != 0:
        raise labnet.LabError("nft: %s" % r.stderr.strip())


def wrappers(folder):
    bindir = os.path.join(folder, "bin")
    os.makedirs(bindir)
    for prog in ("ping", "traceroute"):
        shutil.copy(os.path.join(here, "probe_wrapper"), os.path.join(bindir, prog))
        os.chmod(os.path.join(bindir, prog), 0o755)
    return bindir


def vmrss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def tree_cpu_s(pid):
    """CPU seconds of the process itself, and of the children it has reaped
    so far (ping, and the lab's wrappers around it: bash and sed)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None, None
    ticks = os.sysconf("SC_CLK_TCK")
    own = (int(fields[11]) + int(fields[12])) / ticks  # utime stime
    children = (int(fields[13]) + int(fields[14])) / ticks  # cutime cstime
    return own, children


class Watch:
    """One lab and the watch in it, from start to end, on a thread of its own."""

    def __init__(self, name, lab, work, mapfile, args, lossy, at):
        self.name, self.lab, self.args, self.lossy, self.at = name, lab, args, lossy, at
        self.folder = os.path.join(work, name)
        self.home = os.path.join(self.folder, "home")
        self.state = os.path.join(self.folder, "state")
        self.out = os.path.join(self.folder, "out")
        for d in (self.home, self.state, self.out):
            os.makedirs(d)
        self.bindir = wrappers(self.folder)
        self.mapfile = mapfile
        self.samples = []      # (seconds, VmRSS KiB, CPU s, journal bytes)
        self.loss_at = None    # epoch seconds the loss began
        self.loss_until = None
        self.status = None
        self.rusage = None
        self.began = None
        self.error = None
        self.thread = threading.Thread(target=self.follow, daemon=True)

    def journal_bytes(self):
        """The journal's size, and that of the diagnoses kept beside it."""
        journal = diagnoses = 0
        for f in glob.glob(os.path.join(self.state, "hopwise-client", "*")):
            try:
                size = os.path.getsize(f)
            except OSError:
                continue
            if f.endswith("watch.journal"):
                journal += size
            else:
                diagnoses += size
        return journal, diagnoses

    def follow(self):
        try:
            self.watch()
        except Exception as e:  # the test reports it as this lab's failure
            self.error = "%s: %s" % (type(e).__name__, e)

    def watch(self):
        path = self.bindir + ":/usr/bin:/bin:/usr/sbin:/sbin"
        cmd = ["ip", "netns", "exec", self.lab.ns("c"), "env", "-i", "PATH=" + path,
               "HOPWISE_E2E_MAP=" + self.mapfile, "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
               "HOME=" + self.home, "XDG_STATE_HOME=" + self.state,
               self.args.binary, "-watch", self.args.duration, "-lang", "en", "-name", "E2E watch " + self.name,
               "-out", self.out]
        with open(os.path.join(self.folder, "stdout"), "wb") as out, \
                open(os.path.join(self.folder, "stderr"), "wb") as err:
            self.began = time.time()
            p = subprocess.Popen(cmd, stdout=out, stderr=err)
        loss_start = random.uniform(30, 90) if self.lossy else None
        marks = sorted(self.at)
        ended = None  # (wait status, rusage) once reaped, by wait4 alone: Popen must not reap it
        try:
            while ended is None:
                pid, raw, ru = os.wait4(p.pid, os.WNOHANG)
                if pid:
                    ended = (raw, ru)
                    break
                now = time.time() - self.began
                if loss_start is not None and self.loss_at is None and now >= loss_start:
                    nft(self.lab, "isp", LOSS_RULES)
                    self.loss_at = time.time()
                if self.loss_at is not None and self.loss_until is None and time.time() >= self.loss_at + 60:
                    nft(self.lab, "isp", "delete table inet %s\n" % LOSS_TABLE)
                    self.loss_until = time.time()
                if marks and now >= marks[0]:
                    marks.pop(0)
                    self.samples.append((round(now), vmrss_kib(p.pid), tree_cpu_s(p.pid), self.journal_bytes()))
                time.sleep(0.05)
        finally:
            if ended is None:
                p.kill()
                _, raw, ru = os.wait4(p.pid, 0)
                ended = (raw, ru)
            # wait4: the program's own CPU and that of every child it reaped.
            p.returncode = self.status = os.waitstatus_to_exitcode(ended[0])
            self.rusage = ended[1]
            if self.loss_at is not None and self.loss_until is None:
                nft(self.lab, "isp", "delete table inet %s\n" % LOSS_TABLE)
                self.loss_until = time.time()

    def files(self):
        return sorted(glob.glob(os.path.join(self.out, "dorvantex-hopwise-watch-*")))

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()


def expected_status(watch):
    """The table of report/exit_status.h, applied to the watch's .json."""
    if not any(g["sent"] for b in watch["buckets"] for g in b["groups"]):
        return 5
    for e in watch["episodes"]:
        if e["kind"] == "LINE" or (e.get("diagnosis") and e["diagnosis"]["overall_state"] == "CRITICAL"):
            return 4
    return 3 if watch["episodes"] or watch["episodes_left_out"] else 0


def judge(w, dc):
    failed = []

    def expect(ok, what, got):
        if not ok:
            failed.append("%s: got %r" % (what, got))

    if w.error:
        return ["the watch did not run: " + w.error]
    files = w.files()
    exts = [os.path.splitext(f)[1] for f in files]
    expect(".json" in exts and ".txt" in exts, "the .txt and .json saved", files)
    err = w.read("stderr").decode(errors="replace")
    if ".json" not in exts:
        return failed + ["stderr: %r" % err[-500:]]
    with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
        watch = json.load(f)
    with open([f for f in files if f.endswith(".txt")][0], "rb") as f:
        expect(w.read("stdout") == f.read(), "standard output is the .txt saved", w.read("stdout")[:200])
    expect(not os.path.exists(os.path.join(w.state, "hopwise-client", "watch.journal")),
           "the journal removed once saved", os.listdir(os.path.join(w.state, "hopwise-client")))
    expect(w.status == expected_status(watch), "exit status %d as the table says" % expected_status(watch),
           (w.status, err[-300:]))
    episodes = watch["episodes"]
    if not w.lossy:
        expect(w.status == 0, "exit status of a clean watch", w.status)
        expect(not episodes, "no episode in the clean lab", [(e["kind"], e["groups"]) for e in episodes])
        return failed
    expect(w.loss_at is not None, "the loss was applied", w.loss_at)
    if w.loss_at is None:
        return failed
    true_start_ms = w.loss_at * 1000
    found = [e for e in episodes if "orlando" in e["groups"] and "control" not in e["groups"]
             and abs(e["start_wall_ms"] - true_start_ms) <= START_SLACK_S * 1000]
    expect(found, "an Orlando episode starting within %d s of %.0f" % (START_SLACK_S, true_start_ms),
           [(e["kind"], e["groups"], e["start_wall_ms"] - true_start_ms) for e in episodes])
    if not found:
        return failed
    print("     episode %s of %s from %+.1f s to %+.1f s of the loss's start, raised %.1f s after it" % (
        found[0]["kind"], found[0]["groups"], (found[0]["start_wall_ms"] - true_start_ms) / 1000,
        (found[0]["end_wall_ms"] - true_start_ms) / 1000,
        (found[0]["raised_ms"] - found[0]["start_ms"] + found[0]["start_wall_ms"] - true_start_ms) / 1000))
    diagnosis = found[0].get("diagnosis")
    expect(diagnosis is not None, "the episode's diagnosis kept", found[0])
    if diagnosis is None:
        return failed
    titles = [c["title"] for c in diagnosis["conclusions"] or []]
    expect(ORLANDO_SITE_TITLE in titles, "the diagnosis names Orlando", titles)
    stretches = {}
    for p in diagnosis["paths"]:
        seg = p["suspect_segment"]
        stretches[p["target"]] = seg and (seg["previous_hop"], seg["hop"])
    orlando = [t for t in dc[:4] if stretches.get(t)]
    expect(any(stretches[t] == (labnet.ISP, 3) for t in orlando),
           "an Orlando path's stretch starts after the ISP's router", stretches)
    expect(not any(stretches.get(t) for t in dc[4:]), "no stretch on Miami's paths", stretches)
    return failed


def figures(w):
    lines = []
    files = [f for f in w.files() if f.endswith(".json")]
    if files:
        with open(files[0], encoding="utf-8") as f:
            watch = json.load(f)
        sent = sum(g["sent"] for b in watch["buckets"] for g in b["groups"])
        seconds = watch["duration_ms"] / 1000 or 1
        lines.append("%d echoes in %.0f s: %.2f per second (rounds every %d ms)" % (
            sent, seconds, sent / seconds, watch["interval_ms"]))
    for s, rss, cpu, journal in w.samples:
        lines.append("at %4d s: VmRSS %s KiB, CPU so far %.2f s own + %.2f s children, journal %d bytes"
                     " (diagnoses beside it %d bytes)" % (s, rss, cpu[0] or 0, cpu[1] or 0, journal[0], journal[1]))
    if w.rusage:
        cpu = w.rusage.ru_utime + w.rusage.ru_stime
        lines.append("whole watch: CPU %.2f s (user %.2f, system %.2f, every child included), max RSS %d KiB" % (
            cpu, w.rusage.ru_utime, w.rusage.ru_stime, w.rusage.ru_maxrss))
    return lines


def seconds_of(duration):
    unit = {"s": 1, "m": 60, "h": 3600}[duration[-1]]
    return float(duration[:-1]) * unit


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    ap.add_argument("--duration", default="3m", help="the watch's -watch value (s, m or h)")
    ap.add_argument("--only", choices=("clean", "orlando"), help="one lab only")
    ap.add_argument("--at", default="", help="seconds at which to take the figures (default 60 and near the end)")
    args = ap.parse_args()
    labnet.skip_unless_ready(("sed", "nft"))
    labnet.end_on_terminate()
    dc = args.datacenter.split(",")
    total = seconds_of(args.duration)
    at = [float(x) for x in args.at.split(",") if x] or [60, total - 5]

    work = tempfile.mkdtemp(prefix="hopwise-watch-lab-")
    os.chmod(work, 0o755)
    mapfile, hosts = labnet.write_address_map(work, dc)
    names = [n for n in ("clean", "orlando") if args.only in (None, n)]
    labs = {n: labnet.Lab("hwtw%s%d" % (n[0], os.getpid())) for n in names}
    failures = 0
    try:
        for n, lab in labs.items():
            labnet.up_or_skip(lab, hosts)
            # A default route, as a customer's machine has: the watch follows
            # its router too. Nothing lies beyond the lab's gateway.
            lab.inside("c", "ip", "route", "add", "default", "via", labnet.GW)
        watches = [Watch(n, labs[n], work, mapfile, args, n == "orlando", at) for n in names]
        for w in watches:
            w.thread.start()
        for w in watches:
            w.thread.join(timeout=total + 180)
            if w.thread.is_alive():
                w.error = "did not end within %d s of its duration" % 180
        for w in watches:
            print("== %s" % w.name, flush=True)
            for line in figures(w):
                print("     " + line, flush=True)
            failed = judge(w, dc)
            if w.loss_at is not None:
                print("     loss from %.1f s to %.1f s after the start" % (
                    w.loss_at - w.began, (w.loss_until or w.loss_at) - w.began), flush=True)
            if failed:
                failures += 1
                for line in failed:
                    print("FAIL %s: %s" % (w.name, line), flush=True)
                print("     stderr: %s" % w.read("stderr").decode(errors="replace")[-800:], flush=True)
            else:
                print("ok   %s: exit status %d" % (w.name, w.status), flush=True)
    finally:
        for lab in labs.values():
            for box in lab.created:
                if box == "isp":
                    subprocess.run(["ip", "netns", "exec", lab.ns(box), "nft", "delete", "table", "inet",
                                    LOSS_TABLE], capture_output=True)
            lab.down()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("FAIL: %d watch(es)" % failures)
        return 1
    print("PASS: the terminal watch in the lab")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""End to end: the shipped program in an isolated network lab, driven
through its real window on Xvfb as a person would.

For every scenario a fresh copy of the program runs inside the lab's client
namespace with probe wrappers first on PATH (they map the built-in
addresses to lab stand-ins and run the REAL ping and traceroute; see
probe_wrapper). The test types a customer name, clicks "Quick test", waits
for the results screen, clicks "Export report", and checks every verdict of
the exported .json against the ground truth the scenario built with
iptables. Screenshots of every results screen are kept. In the scenario of
loss into Orlando it also goes to the Paths screen by the keyboard and back
with Escape, and checks the picture of the paths that Export saved: it
decodes, has the picture's width and a card per path, shows the alarm colour
on the four Orlando paths and not on the two Miami ones, and is what
-report ... -picture draws from the saved .json.

--tools runs the scenarios with other probe programs a desktop may have
(tool_sets.py); their verdicts must be the very same.

Exit status: 0 passed, 1 failed, 77 skipped (not root, or tools missing).
"""

import argparse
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
import lab as labnet  # noqa: E402
import screen  # noqa: E402
import tool_sets  # noqa: E402
from xdriver import Failure, exported, launch, start_xvfb, stop, wait_for  # noqa: E402

# A quick test's clean replies from the public services bound the line's loss
# below 10 % at least: healthy at MEDIUM, or at HIGH when the beat rounds that
# keep every group measured while the routers' series run gave a group the 59
# clean replies that bound it below 5 % (three or four rounds, as the machine's
# pace has it). Titles read with titles() show MEDIUM for either.
CTRL_OK = ("OK", "MEDIUM", "This machine's Internet connection is healthy")
CTRL_BAD = ("CRITICAL", "HIGH", "This machine is losing packets to the Internet in general")
SITE_OK = ("OK", "MEDIUM", "No datacenter address is losing packets right now")
SITE_BOTH = ("WARNING", "MEDIUM", "Loss appears towards both datacenters at the same time")


def site_one(site):
    return ("WARNING", "HIGH", "The loss is isolated to %s" % site.upper())


def path_title(target, hop):
    return ("CRITICAL", "MEDIUM", "Path to %s: loss starts at hop %d" % (target, hop))


def ttl_title(target):
    return ("WARNING", "HIGH", "%s: the return path changed during the test" % target)


PICTURE_WIDTH = 2480  # the picture of the paths: 24 hops on a line
NO_PING = ("WARNING", "HIGH", "The test could not run: ping does not work on this machine")
NO_TRACE = ("INFO", "HIGH", "The path analysis could not run")
NO_NET = ("CRITICAL", "HIGH", "This machine has no working network connection")
PING_MISSING = "ping could not be started: it is not installed or not on the search path"
PING_DENIED = "ping was not permitted to open its network socket"
TRACE_MISSING = "traceroute could not be started: it is not installed or not on the search path"
NO_ROUTE = "no route: this machine has no network path to the address"


class Scenario:
    """Rules that make the ground truth, and the verdicts it implies.
    `probes` names the wrappers on PATH, `setup`/`undo` change the lab (given
    it), `prefix` goes before the program's command and `env` adds to it.
    `lossy` names the datacenter addresses whose paths the picture of the
    paths must show in the alarm colour; with it the Paths screen is visited
    and the picture checked."""

    def __init__(self, name, rules, check, needs=None, probes=("ping", "traceroute"), setup=None,
                 undo=None, prefix=(), env=(), at_once=False, lossy=None):
        self.name, self.rules, self.check, self.needs = name, rules, check, needs
        self.probes, self.setup, self.undo, self.prefix, self.env = probes, setup, undo, prefix, env
        self.at_once = at_once  # the run ends before a progress screen can be seen
        self.lossy = lossy


def nth_drop(table_args, match):
    """Drop every second echo request that `match` selects: deterministic
    loss of about half, unlike a random drop."""
    return [*table_args, "-p", "icmp", "--icmp-type", "echo-request", *match,
            "-m", "statistic", "--mode", "nth", "--every", "2", "--packet", "0", "-j", "DROP"]


def build_scenarios(dc):
    """dc: the six built-in datacenter addresses in table order."""
    orlando, miami = dc[:4], dc[4:]

    def common(r):
        expect([t["ip"] for t in r["control_targets"]] == labnet.CONTROL, "control targets",
               [t["ip"] for t in r["control_targets"]])
        expect([t["ip"] for t in r["targets"]] == dc, "datacenter targets",
               [t["ip"] for t in r["targets"]])
        for t in r["control_targets"] + r["targets"]:
            expect(t["ping"]["sent"] > 0, "every target measured", t["ip"])
        expect([p["target"] for p in r["paths"]] == dc, "one path per datacenter target",
               [p["target"] for p in r["paths"]])
        for p in r["paths"]:
            expect(not p.get("error"), "path traced", (p["target"], p.get("error")))
            hops = p["hops"] or []
            expect([h["ip"] for h in hops] == [labnet.GW, labnet.ISP, p["target"]],
                   "path %s runs gw, isp, target" % p["target"], [h["ip"] for h in hops])
            expect(p["reached_destination"], "destination reached", p["target"])

    def titles(r):
        def seen(c):
            clean = (c["level"], c["title"]) in ((CTRL_OK[0], CTRL_OK[2]), (SITE_OK[0], SITE_OK[2]))
            return (c["level"], "MEDIUM" if clean else c["confidence"], c["title"])
        return [seen(c) for c in r["conclusions"] or []]

    def findings(p, kind):
        return [f["hop"] for f in p["findings"] or [] if f["type"] == kind]

    def clean(r):
        common(r)
        expect(titles(r) == [CTRL_OK, SITE_OK], "conclusions", titles(r))
        expect(r["overall_state"] == "OK", "overall state", r["overall_state"])
        for t in r["control_targets"] + r["targets"]:
            expect(t["ping"]["loss_pct"] == 0, "no loss", (t["ip"], t["ping"]["loss_pct"]))
            expect(not t["ping"]["ttl_unstable"], "stable TTL", t["ip"])
        for p in r["paths"]:
            expect(p["suspect_segment"] is None, "no suspect segment", p["target"])
            expect(not findings(p, "REAL_LOSS") and not findings(p, "ICMP_RATELIMIT"),
                   "no loss findings", p["findings"])

    def ratelimit(r):
        common(r)
        expect(titles(r) == [CTRL_OK, SITE_OK], "conclusions", titles(r))
        expect(r["overall_state"] == "OK", "overall state", r["overall_state"])
        for t in r["targets"]:
            expect(t["ping"]["loss_pct"] == 0, "destinations clean", (t["ip"], t["ping"]["loss_pct"]))
        for p in r["paths"]:
            isp = p["hops"][1]
            expect(isp["loss_pct"] >= 40, "the middle router shows loss", (p["target"], isp["loss_pct"]))
            expect(findings(p, "ICMP_RATELIMIT") == [2], "rate limit named at hop 2",
                   (p["target"], p["findings"]))
            expect(not findings(p, "REAL_LOSS"), "no real loss", (p["target"], p["findings"]))
            expect(p["suspect_segment"] is None, "no suspect segment", p["target"])
            expect(p["loss_at_destination"] == 0, "clean destination", p["loss_at_destination"])

    def siteloss_at(site, lossy):
        """Half the echo requests into `site` are lost: the paths to `lossy`
        name the segment from the provider's router to the target."""
        def check(r):
            common(r)
            expected = [CTRL_OK, site_one(site)] + [path_title(t, 3) for t in lossy]
            expect(titles(r) == expected, "conclusions", titles(r))
            expect(r["overall_state"] == "CRITICAL", "overall state", r["overall_state"])
            for t in r["targets"]:
                loss = t["ping"]["loss_pct"]
                if t["ip"] in lossy:
                    expect(loss >= 40, "target behind the loss lost", (t["ip"], loss))
                else:
                    expect(loss == 0, "target of the other site clean", (t["ip"], loss))
            for p in r["paths"]:
                seg = p["suspect_segment"]
                if p["target"] in lossy:
                    expect(seg is not None and seg["hop"] == 3 and seg["ip"] == p["target"]
                           and seg["previous_hop"] == labnet.ISP
                           and seg["segment"] == "%s -> %s" % (labnet.ISP, p["target"]),
                           "suspect segment isp -> %s" % site, (p["target"], seg))
                    expect(findings(p, "REAL_LOSS") == [3], "real loss at the destination", p["findings"])
                else:
                    expect(seg is None, "no suspect segment towards the other site", (p["target"], seg))
        return check

    def gateway(r):
        common(r)
        expected = [CTRL_BAD, SITE_BOTH] + [path_title(t, 1) for t in dc]
        expect(titles(r) == expected, "conclusions", titles(r))
        expect(r["overall_state"] == "CRITICAL", "overall state", r["overall_state"])
        for t in r["control_targets"] + r["targets"]:
            expect(t["ping"]["loss_pct"] >= 40, "every target lost", (t["ip"], t["ping"]["loss_pct"]))
        for p in r["paths"]:
            seg = p["suspect_segment"]
            expect(seg is not None and seg["hop"] == 1 and seg["ip"] == labnet.GW
                   and seg["previous_hop"] == "" and seg["segment"] == "? -> " + labnet.GW,
                   "suspect segment at the customer's gateway", (p["target"], seg))

    def ttl(r):
        common(r)
        flappy = orlando[2]
        expect(titles(r) == [CTRL_OK, SITE_OK, ttl_title(flappy)], "conclusions", titles(r))
        expect(r["overall_state"] == "DEGRADED", "overall state", r["overall_state"])
        for t in r["targets"]:
            ping = t["ping"]
            if t["ip"] == flappy:
                expect(ping["ttl_unstable"] and len(ping["ttls"] or []) == 2,
                       "reply TTL alternates", (t["ip"], ping["ttls"]))
            else:
                expect(not ping["ttl_unstable"], "stable TTL", (t["ip"], ping["ttls"]))

    def claims_no_loss(r):
        for t in r["control_targets"] + r["targets"]:
            expect(t["ping"]["loss_pct"] == 0, "no loss claimed", (t["ip"], t["ping"]["loss_pct"]))
        for c in r["conclusions"] or []:
            if c["level"] in ("WARNING", "CRITICAL"):
                expect("loss" not in c["title"].lower() and "losing" not in c["title"].lower(),
                       "no warning speaks of loss", c["title"])
        for p in r["paths"] or []:
            expect(p["suspect_segment"] is None, "no suspect segment", p["target"])

    def unmeasured(r, error):
        expect([t["ip"] for t in r["control_targets"]] == labnet.CONTROL and
               [t["ip"] for t in r["targets"]] == dc, "all nine targets listed",
               [t["ip"] for t in r["control_targets"] + r["targets"]])
        for t in r["control_targets"] + r["targets"]:
            expect(t["ping"]["sent"] == 0 and not t["ping"].get("samples"), "nothing sent", t["ip"])
            expect(t["ping"].get("error") == error, "the cause as error", (t["ip"], t["ping"].get("error")))
        claims_no_loss(r)

    def cannot_ping(error, action):
        def check(r):
            unmeasured(r, error)
            expect(titles(r) == [NO_PING], "conclusions", titles(r))
            expect(r["overall_state"] == "DEGRADED", "overall state", r["overall_state"])
            expect(not r["paths"], "no paths", r["paths"])
            for c in r["conclusions"] or []:
                expect(action in c["what_to_do"], "what to do: " + action, c["what_to_do"])
        return check

    def notrace(r):
        for t in r["control_targets"] + r["targets"]:
            expect(t["ping"]["sent"] > 0, "every target measured", t["ip"])
        claims_no_loss(r)
        expect(titles(r) == [CTRL_OK, SITE_OK, NO_TRACE], "conclusions", titles(r))
        expect(r["overall_state"] == "OK", "overall state", r["overall_state"])
        expect([p["target"] for p in r["paths"] or []] == dc, "one path per datacenter target",
               [p["target"] for p in r["paths"] or []])
        for p in r["paths"] or []:
            expect(p.get("error") == TRACE_MISSING and not p["hops"], "path not traced, with the cause",
                   (p["target"], p.get("error")))
        expect("apt install traceroute" in r["conclusions"][2]["what_to_do"], "what to do",
               r["conclusions"][2]["what_to_do"])

    def noroute(r):
        unmeasured(r, NO_ROUTE)
        expect(titles(r) == [NO_NET], "conclusions", titles(r))
        expect(r["overall_state"] == "CRITICAL", "overall state", r["overall_state"])
        for p in r["paths"] or []:
            expect(p.get("error") == NO_ROUTE, "path error says no route", (p["target"], p.get("error")))

    def route(verb):
        return lambda lab: lab.inside("c", "ip", "route", verb, "198.18.0.0/15", "via", labnet.GW)

    all_standins = [labnet.GW, labnet.ISP] + labnet.CONTROL_STANDINS + labnet.ORLANDO_STANDINS \
        + labnet.MIAMI_STANDINS
    return [
        Scenario("clean", [], clean),
        # The middle router answers at most one echo request a second itself;
        # what it forwards is untouched.
        Scenario("ratelimit",
                 [("isp", ["-A", "OUTPUT", "-p", "icmp", "--icmp-type", "echo-reply", "-m", "limit",
                           "--limit", "1/second", "--limit-burst", "1", "-j", "ACCEPT"]),
                  ("isp", ["-A", "OUTPUT", "-p", "icmp", "--icmp-type", "echo-reply", "-j", "DROP"])],
                 ratelimit),
        # Half the echo requests on the link isp -> Miami are lost.
        Scenario("siteloss",
                 [("isp", nth_drop(["-A", "FORWARD", "-o", "to-mia"], ["-d", a]))
                  for a in labnet.MIAMI_STANDINS],
                 siteloss_at("miami", miami)),
        # The same on the link isp -> Orlando; the Paths screen and the
        # picture of the paths are checked on this one. Run with every set
        # of probe programs too (e2e_tool_sets).
        Scenario("orlando",
                 [("isp", nth_drop(["-A", "FORWARD", "-o", "to-orl"], ["-d", a]))
                  for a in labnet.ORLANDO_STANDINS],
                 siteloss_at("orlando", orlando), lossy=orlando),
        # The customer's own gateway loses half of what the machine sends,
        # its own echo replies included.
        Scenario("gateway",
                 [("gw", nth_drop(["-t", "raw", "-A", "PREROUTING", "-i", "to-c"], ["-d", a]))
                  for a in all_standins],
                 gateway),
        # Every second echo reply of one Orlando router leaves with another TTL,
        # as if it came back over a second path.
        Scenario("ttl",
                 [("orl", ["-t", "mangle", "-A", "OUTPUT", "-s", labnet.ORLANDO_STANDINS[2], "-p", "icmp",
                           "--icmp-type", "echo-reply", "-m", "statistic", "--mode", "nth",
                           "--every", "2", "--packet", "0", "-j", "TTL", "--ttl-set", "50"])],
                 ttl, needs="the iptables TTL target (xt_TTL)"),
        # The probe programs cannot measure: found by the check before any
        # target is touched, and said as such.
        Scenario("noping", [], cannot_ping(PING_MISSING, "apt install iputils-ping"),
                 probes=("traceroute",), at_once=True),
        # A copy of ping without its file capability, a program without
        # CAP_NET_RAW, and ICMP sockets closed to every group.
        Scenario("nopermission", [], cannot_ping(PING_DENIED, "setcap cap_net_raw+p"),
                 setup=lambda lab: lab.inside("c", "sysctl", "-qw", "net.ipv4.ping_group_range=1 0"),
                 prefix=("setpriv", "--inh-caps=-net_raw", "--bounding-set=-net_raw"),
                 env=("HOPWISE_E2E_REAL_PING={work}/ping-without-capability",), at_once=True),
        Scenario("notrace", [], notrace, probes=("ping",)),
        # The machine's route into the network is gone.
        Scenario("noroute", [], noroute, setup=route("del"), undo=route("add"), at_once=True),
    ]


class Verdicts:
    def __init__(self):
        self.failed = []

    def __call__(self, ok, what, got):
        if not ok:
            self.failed.append("%s: got %r" % (what, got))


expect = Verdicts()


def check_picture(sc, program, folder, files, report):
    """The picture Export saved: it decodes, is as wide as 24 hops, has a card
    per path with the alarm colour exactly on the paths behind the loss, and
    -report ... -picture draws the same from the saved .json."""
    png = [f for f in files if f.endswith(".png")][0]
    js = [f for f in files if f.endswith(".json")][0]
    try:
        picture = screen.read_png(png)
    except subprocess.CalledProcessError as e:
        expect(False, "the picture decodes", e.stderr)
        return
    expect(picture.w == PICTURE_WIDTH, "picture width", picture.w)
    cards = screen.picture_cards(picture)
    expect(len(cards) == len(report["paths"]), "one card per path", cards)
    alarm = [picture.count(screen.ALARM, y0, y1) for y0, y1 in cards]
    want = [p["target"] in sc.lossy for p in report["paths"]]
    expect([a > 0 for a in alarm] == want, "the alarm colour on the paths behind the loss only",
           list(zip([p["target"] for p in report["paths"]], alarm)))
    again = os.path.join(folder, "again.png")
    r = subprocess.run([program, "-lang", "en", "-report", js, "-picture", again], capture_output=True,
                       text=True, timeout=60)
    expect(r.returncode == 0 and not r.stdout and not r.stderr, "-report -picture ran",
           (r.returncode, r.stderr))
    if r.returncode == 0:
        with open(png, "rb") as a, open(again, "rb") as b:
            expect(a.read() == b.read(), "-report -picture draws the picture Export saved", again)
    print("     picture %dx%d, alarm colour per path %s" % (picture.w, picture.h, alarm))


def run_scenario(sc, label, method, path, lab, display, args, work, env_base):
    """One run of scenario `sc` (`label` names it with its set of probe
    programs) with PATH `path`; the report must name `method`."""
    folder = os.path.join(work, label.replace("/", "-"))
    os.makedirs(folder)
    program = os.path.join(folder, "hopwise-client")
    shutil.copy(args.binary, program)
    customer = "E2E %s" % sc.name
    err_path = os.path.join(folder, "stderr.txt")
    t0 = time.monotonic()
    # ip netns exec and env both exec: the pid is the program's.
    env = [e.replace("{path}", path) for e in env_base]
    env += [e.replace("{work}", work) for e in sc.env]
    app, win = launch(["ip", "netns", "exec", lab.ns("c"), *sc.prefix, "env", *env, program, "-lang", "en"],
                      display, err_path, cwd=folder)
    try:
        win.park_mouse()
        kind, found = win.wait_screen("start", 15)
        start = win.shot()
        _, quick_btn, field = win.start_controls(start, found)
        win.click(screen.centre(field))
        time.sleep(0.3)
        win.type(customer)
        win.click(screen.centre(quick_btn))
        if not sc.at_once:
            win.wait_screen("progress", 10)
        win.park_mouse()
        kind, found = win.wait_screen("results", 180)
        results = win.shot()
        results.save_png(os.path.join(args.screenshots, "e2e-%s-results.png" % label.replace("/", "-")))
        if sc.lossy:
            # Tab to Paths (after Export, Open folder and Run again), look,
            # and Escape back.
            win.focus()
            win.key("Tab", "Tab", "Tab", "Return")
            win.wait_screen("paths", 10)
            win.shot().save_png(os.path.join(args.screenshots, "e2e-%s-paths.png" % label.replace("/", "-")))
            win.key("Escape")
            kind, found = win.wait_screen("results", 10)
            results = win.shot()
        export = win.results_controls(results, found)[0]
        win.click(screen.centre(export))
        files = wait_for("the report files and the picture", lambda: exported(folder), 15)
        win.park_mouse()
        time.sleep(0.3)
        win.shot().save_png(os.path.join(args.screenshots, "e2e-%s-exported.png" % label.replace("/", "-")))
        app.send_signal(signal.SIGTERM)
        status = app.wait(timeout=10)
        with open(err_path) as f:
            err_text = f.read()
        if status != 0 or err_text:
            raise Failure("the program ended with status %d, stderr %r" % (status, err_text))
        app = None
    finally:
        stop(app, grace=0)
    with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
        report = json.load(f)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        for f in files:
            shutil.copy(f, os.path.join(args.keep, label.replace("/", "-") + os.path.splitext(f)[1]))
    expect.failed = []
    expect(report["customer"] == customer, "customer", report["customer"])
    expect(report["overall_state"] == found["state"], "the window's state badge",
           (found["state"], report["overall_state"]))
    expect(report["collection_method"] == method, "collection method", report["collection_method"])
    sc.check(report)
    if sc.lossy:
        check_picture(sc, program, folder, files, report)
    return report, time.monotonic() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--only", help="run only these scenarios (comma-separated)")
    ap.add_argument("--tools", default="today",
                    help="run with these sets of probe programs, comma-separated (%s)" % ", ".join(tool_sets.SETS))
    ap.add_argument("--build-dir", help="where fetched probe programs are cached (needed by all sets but today)")
    ap.add_argument("--keep", help="copy the exported reports into this folder")
    args = ap.parse_args()

    labnet.skip_unless_ready(labnet.WINDOW_TOOLS)
    dc = args.datacenter.split(",")
    if len(dc) != 6:
        sys.exit("--datacenter needs six addresses")
    sets = args.tools.split(",")
    if sets != ["today"] and not args.build_dir:
        sys.exit("--tools other than today need --build-dir")
    os.makedirs(args.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="hopwise-e2e-")
    os.chmod(work, 0o755)
    mapfile, hosts = labnet.write_address_map(work, dc)
    # cp leaves file capabilities behind.
    shutil.copy("/usr/bin/ping", os.path.join(work, "ping-without-capability"))

    def wrappers(probes):
        """A folder with the probe wrappers of these names; the wrapper's own
        tools come along, so a folder without ping leaves no other ping to find."""
        bindir = os.path.join(work, "bin-" + "-".join(probes))
        if not os.path.isdir(bindir):
            os.makedirs(bindir)
            for prog in probes:
                shutil.copy(os.path.join(here, "probe_wrapper"), os.path.join(bindir, prog))
                os.chmod(os.path.join(bindir, prog), 0o755)
            for tool in ("bash", "sed"):
                os.symlink(shutil.which(tool), os.path.join(bindir, tool))
        return bindir

    lab = labnet.Lab("hwe2e%d" % os.getpid())
    xvfb = None
    failures = 0
    try:
        # Fetched before the lab exists: the lab has no way out.
        prepared = []
        for name in sets:
            try:
                names, tools = tool_sets.prepare(name, args.build_dir, os.path.join(work, "tools-" + name))
            except tool_sets.ToolsError as e:
                print("FAIL %s: the probe programs could not be prepared: %s" % (name, e), flush=True)
                failures += 1
                continue
            prepared.append((name, names, tools))
        labnet.up_or_skip(lab, hosts)
        xvfb, display = start_xvfb()
        env_base = ["PATH={path}", "HOPWISE_E2E_MAP=" + mapfile,
                    "DISPLAY=" + display, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + work]
        wanted = args.only.split(",") if args.only else None
        for set_name, names, tools in prepared:
            for sc in build_scenarios(dc):
                if wanted and sc.name not in wanted:
                    continue
                label = sc.name if set_name == "today" else "%s/%s" % (sc.name, set_name)
                if set_name != "today" and (sc.probes != tool_sets.TODAY or sc.env):
                    # These scenarios are about which programs are there, or can run, at all.
                    print("== %s: SKIPPED, it sets its own probe programs" % label)
                    continue
                lab.clear_rules()
                try:
                    if sc.setup:
                        sc.setup(lab)
                    for box, rule in sc.rules:
                        lab.inside(box, "iptables", *rule)
                except labnet.LabError as e:
                    if sc.needs:
                        print("== %s: SKIPPED, this kernel lacks %s (%s)" % (label, sc.needs, e))
                        continue
                    raise
                # Only with today's two wrappers may the system folders follow:
                # they hold the real programs, and no other set's must be found.
                probes = names if sc.probes == tool_sets.TODAY else sc.probes
                path = wrappers(probes)
                if set_name == "today" and len(probes) == 2:
                    path += ":/usr/bin:/bin:/usr/sbin:/sbin"
                extra = ["HOPWISE_E2E_TOOLS=" + tools] if tools else []
                print("== %s" % label, flush=True)
                try:
                    report, secs = run_scenario(sc, label, tool_sets.METHOD[set_name], path, lab, display, args, work,
                                                 env_base + extra)
                except Failure as e:
                    print("FAIL %s: %s" % (label, e))
                    failures += 1
                    continue
                finally:
                    if sc.undo:
                        sc.undo(lab)
                if expect.failed:
                    failures += 1
                    for line in expect.failed:
                        print("FAIL %s: %s" % (label, line))
                else:
                    print("ok   %s: %s in %.0f s, %d conclusion(s), %s" % (
                        label, report["overall_state"], secs, len(report["conclusions"] or []),
                        report["collection_method"]))
    finally:
        stop(xvfb)
        lab.down()
        shutil.rmtree(work, ignore_errors=True)
    print("screenshots in %s" % args.screenshots)
    if failures:
        print("FAIL: %d scenario(s)" % failures)
        sys.exit(1)
    print("PASS: end-to-end lab")


if __name__ == "__main__":
    main()

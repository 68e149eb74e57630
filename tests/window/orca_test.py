#!/usr/bin/env python3
"""The program as a blind customer uses it: a real Orca 43, keyboard only.

A private Xvfb, a private session bus with accessibility switched on, the
AT-SPI bus, speech-dispatcher's espeak-ng into ALSA's null device, and Orca
started first with its debug log (opened line-buffered, so it can be
followed live); then the program on the fake probes, in a network namespace
without uplink (and its own process namespace, so that no other Orca on the
machine is seen). Every key is typed with xdotool.

What Orca says at each step, from the SPEECH OUTPUT lines of its log:
the verdict spoken unasked with its state word and the site named; Export
confirmed with a file name; a Miami hop's state said beside its address;
Portuguese text sent with language pt. Also: every extent the program
reports lies inside its window (read with pyatspi), Orca's flat review
answers line by line (the longest wait is printed, not held to a time),
and the exported customer name is exactly as typed after Orca's own
commands were pressed in the field.

Exit status: 0 passed, 1 failed, 77 skipped (tools or namespaces missing).
"""

import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import testdirs  # noqa: E402

SKIP = 77
DEBIAN_PYTHON = "/usr/bin/python3"
CUSTOMER = "Acme Lab"
TITLE = "DORVANTEX - Network Diagnostics"
MIAMI = ("198.51.100.10", "198.51.100.1")  # the built-in Miami targets, answered by the fakes

SPEECHD_CONF = """AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
"""

# Orca opens its debug file block-buffered; this makes that one file
# line-buffered, so each line can be read as Orca writes it.
SITECUSTOMIZE = """import builtins, os
_log = os.environ.get("HOPWISE_ORCA_LOG")
_open = builtins.open
def _open_lines(file, mode="r", buffering=-1, *args, **kwargs):
    if _log and isinstance(file, str) and os.path.abspath(file) == _log and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)
builtins.open = _open_lines
"""


class Failure(Exception):
    pass


def wait_for(what, pred, timeout, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = pred()
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))


class OrcaLog:
    """Orca's debug log, read as it grows."""

    def __init__(self, path):
        self.path, self.pos = path, 0

    def lines(self):
        try:
            with open(self.path, errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        self.pos = len(self.lines())

    def since(self):
        return self.lines()[self.pos:]

    def spoken(self):
        """What Orca said since the mark."""
        return [l.split("SPEECH OUTPUT: ", 1)[1] for l in self.since() if "SPEECH OUTPUT: " in l]

    def wait_said(self, what, pattern, timeout=60, step=0.1):
        rx = re.compile(pattern)
        return wait_for(what, lambda: next((s for s in self.spoken() if rx.search(s)), None), timeout, step)


class Run:
    def __init__(self, args, home, env):
        self.args, self.home, self.env = args, home, env
        self.work = tempfile.mkdtemp(prefix="hopwise-orca-", dir=home)
        self.log = OrcaLog(os.path.join(home, "orca-debug.txt"))
        self.orca = self.proc = None

    def xdotool(self, *a):
        return subprocess.run(["xdotool", *a], env=self.env, capture_output=True, text=True,
                              timeout=60).stdout

    def key(self, *keys):
        self.xdotool("key", "--delay", "150", *keys)

    def start_orca(self):
        prefs = os.path.join(self.home, "orca-prefs")
        site = os.path.join(self.home, "orca-site")
        os.makedirs(prefs)
        os.makedirs(site)
        with open(os.path.join(site, "sitecustomize.py"), "w") as f:
            f.write(SITECUSTOMIZE)
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        system = "/etc/speech-dispatcher/modules/espeak-ng.conf"
        if os.path.exists(system):
            shutil.copy(system, os.path.join(conf, "modules"))
        env = dict(self.env, PYTHONPATH=site, HOPWISE_ORCA_LOG=self.log.path)
        self.orca_err = open(os.path.join(self.home, "orca-stderr.txt"), "w")
        self.orca = subprocess.Popen(["orca", "--debug", "--debug-file", self.log.path, "-u", prefs],
                                     env=env, stdout=self.orca_err, stderr=subprocess.STDOUT)
        wait_for("Orca to speak", lambda: self.orca.poll() is None and any(
            "SPEECH OUTPUT" in l for l in self.log.lines()) or self.dead("Orca"), 60)

    def dead(self, who):
        if who == "Orca" and self.orca.poll() is not None:
            raise Failure("Orca ended with status %d" % self.orca.returncode)
        return False

    def start_program(self):
        program = os.path.join(self.work, "hopwise-client")
        shutil.copy(self.args.binary, program)
        shutil.copy(self.args.module, os.path.join(self.work, os.path.basename(self.args.module)))
        env = dict(self.env, PATH=self.args.bindir + ":" + self.env.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=self.args.scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.err = open(os.path.join(self.work, "stderr.txt"), "w")
        self.log.mark()
        self.proc = subprocess.Popen([program, "-lang", "en"], cwd=self.work, env=env,
                                     stdout=subprocess.DEVNULL, stderr=self.err)

        def window():
            if self.proc.poll() is not None:
                raise Failure("the program ended with status %d" % self.proc.returncode)
            ids = self.xdotool("search", "--onlyvisible", "--name", TITLE).split()
            return ids[0] if ids else None
        self.win = wait_for("the window", window, 60)
        geo = dict(l.split("=", 1) for l in self.xdotool("getwindowgeometry", "--shell", self.win).split())
        self.rect = tuple(int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        # No window manager: the window gets the keyboard from us.
        time.sleep(1)
        self.xdotool("windowfocus", "--sync", self.win)

    def reports(self):
        return sorted(glob.glob(os.path.join(self.work, "dorvantex-hopwise-*")))

    def steps(self):
        log = self.log
        said = log.wait_said("Orca to read the name field", r"Your name or company", 90)
        print("window opened: %r" % said)

        # The name, then Orca's own commands in the field: Say All (keypad +)
        # and the time (Insert+T). Neither may type into it.
        self.xdotool("type", "--delay", "60", CUSTOMER)
        time.sleep(1)
        log.mark()
        self.key("KP_Add")
        time.sleep(2)
        self.key("Insert+t")
        log.wait_said("Orca to tell the time", r"\d{1,2}:\d{2}", 30)

        # Quick test: Tab, Tab, Return.
        log.mark()
        self.key("Tab", "Tab")
        log.wait_said("Quick test to be focused", r"Quick test", 30)
        log.mark()
        self.key("Return")
        said = log.wait_said("the progress screen", r"Running", 60)
        print("progress screen: %r" % said)

        # The verdict, unasked, with its state word and the site.
        said = log.wait_said("the verdict", r"Result: (CRITICAL|DEGRADED|OK)\.", 300)
        print("verdict: %r" % said)
        if not re.search(r"Result: (CRITICAL|DEGRADED)\..*(MIAMI|Miami)", said) or \
                not re.search(r", (critical|warning|info|ok)\.", said):
            raise Failure("the verdict does not name the site and the findings' levels: %r" % said)
        time.sleep(2)

        self.check_extents()
        self.flat_review()

        # Export, confirmed in speech with the file name.
        log.mark()
        self.key("Return")  # Export report has the focus on arrival
        said = log.wait_said("the export to be confirmed", r"Report saved: dorvantex-hopwise-\S+\.txt", 30)
        print("export: %r" % said)
        files = wait_for("the report files", lambda: len(self.reports()) == 3 and self.reports(), 30)
        with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
            customer = json.load(f)["customer"]
        print("exported customer: %r" % customer)
        if customer != CUSTOMER:
            raise Failure("the report names %r, not %r as typed" % (customer, CUSTOMER))

        # The Paths screen: each path a unit, a Miami hop's state beside its address.
        log.mark()
        self.key("Tab", "Tab", "Tab", "Return")
        said = log.wait_said("the Paths screen", r"The path to each datacenter: \d+ paths", 30)
        print("paths screen: %r" % said)
        hop = None
        for _ in range(12):
            log.mark()
            self.key("Tab")
            time.sleep(1.5)
            for s in log.spoken():
                m = re.search(r"Miami[^']*?(Hop \d+, 198\.18\.\d+\.\d+: Loss that persists)", s)
                if m:
                    hop = m.group(1)
            if hop:
                break
        if not hop:
            raise Failure("no Miami hop's state was said beside its address")
        print("Miami path: %r" % hop)

        self.check_extents()  # the Paths screen, scrolled to a path below the fold

        # Portuguese: back to the results, PT, Run again, a quick test in
        # Portuguese, and its first finding read with language pt.
        log.mark()
        self.key("Escape")
        log.wait_said("the results screen again", r"Export report", 30)
        self.key("Tab", "Tab", "Tab", "Tab", "Tab", "Return")
        log.wait_said("the texts in Portuguese", r"Portugues", 30)
        log.mark()
        self.key("shift+Tab", "shift+Tab", "shift+Tab")
        log.wait_said("Run again to be focused", r"Testar de novo", 30)
        log.mark()
        self.key("Return")
        log.wait_said("the start screen", r"Seu nome ou empresa", 30)
        log.mark()
        self.key("Tab", "Tab")
        log.wait_said("Quick test to be focused", r"Teste rapido", 30)
        log.mark()
        self.key("Return")
        said = log.wait_said("the verdict in Portuguese", r"Resultado: CRITICO\.", 300)
        print("pt verdict: %r" % said)
        time.sleep(2)
        log.mark()
        self.key(*["Tab"] * 7)  # past the buttons to the first finding
        said = log.wait_said("the first finding", r"O QUE FAZER", 30)
        lines = log.since()
        at = next(i for i, l in enumerate(lines) if "O QUE FAZER" in l and "SPEECH OUTPUT" in l)
        # The voice Orca asked for as it made the finding's speech.
        asked = [l for l in lines[max(0, at - 300):at] if "voice requested with language=" in l
                 and "language='None'" not in l]
        print("pt finding: %r, %s" % (said[:80], asked[-1].split("SPEECH GENERATOR: ")[-1] if asked else "no voice"))
        if not asked or "language='pt'" not in asked[-1]:
            raise Failure("the Portuguese finding was not sent with language pt: %s" % asked[-3:])

    def check_extents(self):
        """Every extent the program reports lies inside its window."""
        out = subprocess.run([DEBIAN_PYTHON, "-c", EXTENTS], env=self.env, capture_output=True,
                             text=True, timeout=120)
        if out.returncode != 0:
            raise Failure("reading the extents failed: %s" % out.stderr[-2000:])
        x, y, w, h = self.rect
        bad, n = [], 0
        for line in out.stdout.splitlines():
            role, ex, ey, ew, eh = line.rsplit(" ", 4)
            ex, ey, ew, eh = int(ex), int(ey), int(ew), int(eh)
            n += 1
            if ex < x - 1 or ey < y - 1 or ex + ew > x + w + 1 or ey + eh > y + h + 1:
                bad.append(line)
        print("extents: %d objects, all inside the window %s" % (n, self.rect) if not bad else "")
        if not n or bad:
            raise Failure("extents outside the window %s: %s" % (self.rect, bad[:8]))

    def flat_review(self):
        """Orca's flat review, line by line: the wait for each line's speech."""
        log = self.log
        log.mark()
        self.key("Insert+KP_Home")  # the top line
        log.wait_said("flat review to start", r".", 60)
        waits = []
        for _ in range(12):
            log.mark()
            start = time.monotonic()
            self.key("KP_Page_Up")  # the next line; at the bottom Orca says nothing more
            try:
                log.wait_said("flat review's next line", r".", 15, step=0.02)
            except Failure:
                break
            waits.append(time.monotonic() - start)
        if len(waits) < 3:
            raise Failure("flat review answered %d lines" % len(waits))
        print("flat review: %d lines, longest wait %.2f s (goal: within a second)" % (len(waits), max(waits)))
        self.key("KP_Up")

    def stop(self):
        for p in (self.proc, self.orca):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


EXTENTS = r"""
import pyatspi
for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.name != "hopwise-client":
        continue
    def walk(o):
        yield o
        for i in range(o.childCount):
            c = o.getChildAtIndex(i)
            if c is not None:
                yield from walk(c)
    for o in walk(app.getChildAtIndex(0)):
        e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(o.getRoleName(), e.x, e.y, e.width, e.height)
"""


def inner(args):
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"],
                   check=True)
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    run = Run(args, os.environ["HOME"], env)
    try:
        run.start_orca()
        run.start_program()
        run.steps()
    finally:
        run.stop()
        if run.proc is not None:
            with open(run.err.name) as f:
                said = f.read()
            if said:
                print("the program wrote to stderr: %s" % said[-2000:])
        # The log, for whoever reads a failure.
        kept = os.path.join(args.keep, "orca-debug.txt") if args.keep else None
        if kept and os.path.exists(run.log.path):
            shutil.copy(run.log.path, kept)


def processes_marked(marker):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def make_scenario(home, fakes, probe_fixtures):
    """The fakes of the window tests, with loss that persists on the Miami
    paths from hop 3 to the end (and on those hops' echo requests)."""
    testdirs.use("window")
    from window_test import make_fakes
    bindir, scenario = make_fakes(home, fakes, probe_fixtures)
    # Replies are counted up to the number of requests sent: three replies
    # are a loss of more than half at any count the program uses.
    lossy = ("PING {a} ({a}) 56(84) bytes of data.\n"
             + "".join("64 bytes from {a}: icmp_seq=%d ttl=61 time=0.090 ms\n" % n for n in (1, 2, 4))
             + "\n--- {a} ping statistics ---\n"
             "10 packets transmitted, 3 received, 70% packet loss, time 9000ms\n"
             "rtt min/avg/max/mdev = 0.090/0.090/0.090/0.000 ms\n")
    for addr in MIAMI + ("198.18.3.2", "198.18.4.2"):
        for name in (addr, addr + ".retry"):  # also the confirming requests
            with open(os.path.join(scenario, "ping", name), "w") as f:
                f.write(lossy.format(a=addr))
    # The Orlando paths end before the lossy hops.
    with open(os.path.join(probe_fixtures, "traceroute/traceroute_clean.txt")) as f:
        short = "".join(f.readlines()[:3])
    for addr in ("192.0.2.10", "192.0.2.11", "192.0.2.1", "192.0.2.2"):
        with open(os.path.join(scenario, "traceroute", addr), "w") as f:
            f.write(short)
    with open(os.path.join(scenario, "ping", "default.sleep"), "w") as f:
        f.write("0.1\n")
    return bindir, scenario


def outer(args):
    testdirs.use("window")
    from xdriver import start_xvfb, stop

    for tool in ("Xvfb", "xdotool", "orca", "speech-dispatcher", "dbus-run-session", "dbus-send", "gsettings",
                 "unshare", DEBIAN_PYTHON):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
            sys.exit(SKIP)
    if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_espeak-ng"):
        print("SKIP: speech-dispatcher-espeak-ng is missing (scripts/setup.sh installs it)")
        sys.exit(SKIP)
    if subprocess.run([DEBIAN_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0:
        print("SKIP: pyatspi is missing (scripts/setup.sh installs python3-pyatspi)")
        sys.exit(SKIP)
    isolate = ["unshare", "-n", "-p", "-f", "--mount-proc"]
    if subprocess.run(isolate + ["true"], capture_output=True).returncode != 0:
        print("SKIP: unshare -n -p is not permitted here; the program is never run with a network")
        sys.exit(SKIP)

    home = tempfile.mkdtemp(prefix="hopwise-orca-home-")
    marker = "HOPWISE_ORCA_RUN=%d-%d" % (os.getpid(), time.monotonic_ns())
    xvfb = None
    status = 1
    try:
        bindir, scenario = make_scenario(home, args.fakes, args.probe_fixtures)
        xvfb, display = start_xvfb()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_"))}
        env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_CACHE_HOME=home + "/cache", XDG_DATA_HOME=home + "/data", LOGNAME="hopwise-orca")
        env[marker.split("=")[0]] = marker.split("=")[1]
        cmd = isolate + ["dbus-run-session", "--", DEBIAN_PYTHON, "-u", os.path.abspath(__file__),
                         "--inner", "--binary", args.binary, "--module", args.module, "--bindir", bindir,
                         "--scenario", scenario] + (["--keep", args.keep] if args.keep else [])
        done = subprocess.run(cmd, env=env, timeout=args.timeout, stderr=subprocess.PIPE, text=True)
        noise = [l for l in done.stderr.splitlines()
                 if l.strip() and not l.startswith(("dbus-daemon[", "SpiRegistry daemon"))]
        if noise:
            print("\n".join(noise[-40:]))
        status = done.returncode
    except subprocess.TimeoutExpired:
        print("FAIL: the test did not end within %d s" % args.timeout)
    finally:
        for pid in processes_marked(marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        stop(xvfb)
        shutil.rmtree(home, ignore_errors=True)
    return status


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--fakes")
    ap.add_argument("--probe-fixtures")
    ap.add_argument("--timeout", type=int, default=420)
    ap.add_argument("--keep", help="a folder to keep Orca's log in")
    ap.add_argument("--inner", action="store_true")
    ap.add_argument("--bindir")
    ap.add_argument("--scenario")
    args = ap.parse_args()
    if args.inner:
        try:
            inner(args)
        except Failure as e:
            print("FAIL: %s" % e)
            sys.exit(1)
        print("PASS: heard and operated with Orca, keyboard only")
        return
    sys.exit(outer(args))


if __name__ == "__main__":
    main()

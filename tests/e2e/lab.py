"""The one network lab of the tests (the end-to-end tests and the engine's
lab.real_probes), built from network namespaces joined by veth pairs. Nothing is connected to the host's
network and every address lies in 198.18.0.0/15 (set aside for benchmark
labs), so no probe can leave it.

    c (the customer's machine)
    |  198.18.1.0/24
    gw (the customer's own gateway)
    |  198.18.2.0/24
    isp ---- ctl  198.18.3.0/24   control stand-ins 198.18.30.1-3
       \\---- orl  198.18.4.0/24   Orlando stand-ins 198.18.40.1-4
        \\--- mia  198.18.5.0/24   Miami stand-ins   198.18.50.1-2

The stand-ins are /32 addresses on the far box's loopback, so a trace to
one of them runs c -> gw (hop 1) -> isp (hop 2) -> stand-in (hop 3).

Faults are iptables rules in a box (Lab.inside), or, for a momentary outage
of the customer's line, Outage: the gateway dark on a timer from the run's
first probe.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
# What the end-to-end tests need besides the lab: the window on Xvfb, driven
# and photographed, and the probe wrappers' sed.
WINDOW_TOOLS = ("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng", "sed")
# The built-in control addresses, which the probe wrappers map to stand-ins.
CONTROL = ["1.1.1.1", "8.8.8.8", "9.9.9.9"]

GW = "198.18.1.1"
ISP = "198.18.2.2"
CONTROL_STANDINS = ["198.18.30.1", "198.18.30.2", "198.18.30.3"]
ORLANDO_STANDINS = ["198.18.40.1", "198.18.40.2", "198.18.40.3", "198.18.40.4"]
MIAMI_STANDINS = ["198.18.50.1", "198.18.50.2"]

BOXES = ["c", "gw", "isp", "ctl", "orl", "mia"]
# (box A, address of A, box B, address of B) on one /24
LINKS = [("c", "198.18.1.2", "gw", GW),
         ("gw", "198.18.2.1", "isp", ISP),
         ("isp", "198.18.3.1", "ctl", "198.18.3.2"),
         ("isp", "198.18.4.1", "orl", "198.18.4.2"),
         ("isp", "198.18.5.1", "mia", "198.18.5.2")]
ROUTES = {"c": [("198.18.0.0/15", GW)],
          "gw": [("198.18.0.0/15", ISP)],
          "isp": [("198.18.1.0/24", "198.18.2.1"), ("198.18.30.0/24", "198.18.3.2"),
                  ("198.18.40.0/24", "198.18.4.2"), ("198.18.50.0/24", "198.18.5.2")],
          "ctl": [("198.18.0.0/15", "198.18.3.1")],
          "orl": [("198.18.0.0/15", "198.18.4.1")],
          "mia": [("198.18.0.0/15", "198.18.5.1")]}
LOOPBACKS = {"ctl": CONTROL_STANDINS, "orl": ORLANDO_STANDINS, "mia": MIAMI_STANDINS}
NAMES = {"198.18.1.1": "gw.lab", "198.18.2.2": "isp.lab", "198.18.3.2": "ctl.lab",
         "198.18.4.2": "orl.lab", "198.18.5.2": "mia.lab"}


class LabError(Exception):
    pass


class Lab:
    def __init__(self, prefix):
        self.prefix = prefix
        self.created = []
        self.made_etc_netns = False

    def ns(self, box):
        return "%s-%s" % (self.prefix, box)

    def run(self, *cmd, check=True):
        r = subprocess.run(list(cmd), capture_output=True, text=True)
        if check and r.returncode != 0:
            raise LabError("%s: %s" % (" ".join(cmd), (r.stderr or r.stdout).strip()))
        return r

    def inside(self, box, *cmd, check=True):
        return self.run("ip", "netns", "exec", self.ns(box), *cmd, check=check)

    def up(self, hosts):
        """Builds the lab. `hosts` maps extra addresses to names for the
        client's reverse lookups, which stay inside its hosts file."""
        for box in BOXES:
            self.run("ip", "netns", "add", self.ns(box))
            self.created.append(box)
            self.inside(box, "ip", "link", "set", "lo", "up")
            # Time-exceeded and unreachable replies must not be throttled,
            # or traces would show stars the scenario never asked for.
            self.inside(box, "sysctl", "-qw", "net.ipv4.icmp_ratelimit=0")
        for box in ("gw", "isp"):
            self.inside(box, "sysctl", "-qw", "net.ipv4.ip_forward=1")
        for a, a_addr, b, b_addr in LINKS:
            self.run("ip", "link", "add", "to-" + b, "netns", self.ns(a), "type", "veth",
                     "peer", "name", "to-" + a, "netns", self.ns(b))
            self.inside(a, "ip", "addr", "add", a_addr + "/24", "dev", "to-" + b)
            self.inside(b, "ip", "addr", "add", b_addr + "/24", "dev", "to-" + a)
            self.inside(a, "ip", "link", "set", "to-" + b, "up")
            self.inside(b, "ip", "link", "set", "to-" + a, "up")
        for box, addrs in LOOPBACKS.items():
            for addr in addrs:
                self.inside(box, "ip", "addr", "add", addr + "/32", "dev", "lo")
        for box, routes in ROUTES.items():
            for net, via in routes:
                self.inside(box, "ip", "route", "add", net, "via", via)

        etc = "/etc/netns/" + self.ns("c")
        self.made_etc_netns = not os.path.isdir("/etc/netns")
        os.makedirs(etc, exist_ok=True)
        with open(os.path.join(etc, "hosts"), "w") as f:
            f.write("127.0.0.1 localhost\n")
            for addr, name in list(NAMES.items()) + list(hosts.items()):
                f.write("%s %s\n" % (addr, name))
        # Anything the hosts file lacks goes to a closed local port and
        # fails at once.
        with open(os.path.join(etc, "resolv.conf"), "w") as f:
            f.write("nameserver 127.0.0.1\n")

        for addr in [GW, ISP] + CONTROL_STANDINS + ORLANDO_STANDINS + MIAMI_STANDINS:
            if self.inside("c", "ping", "-n", "-c", "1", "-W", "2", addr, check=False).returncode:
                raise LabError("the lab does not carry traffic to %s" % addr)

    def outage_table(self):
        """Makes the gateway's empty outage table (see Outage); its chains
        accept everything until Outage darkens them."""
        r = subprocess.run(["ip", "netns", "exec", self.ns("gw"), "nft", "-f", "-"],
                           input=OUTAGE_TABLE_SCRIPT, capture_output=True, text=True)
        if r.returncode != 0:
            raise LabError("nft: %s" % r.stderr.strip())

    def clear_rules(self):
        for box in self.created:
            for table in ("filter", "raw", "mangle"):
                self.inside(box, "iptables", "-t", table, "-F", check=False)

    def down(self):
        for box in reversed(self.created):
            self.run("ip", "netns", "del", self.ns(box), check=False)
        shutil.rmtree("/etc/netns/" + self.ns("c"), ignore_errors=True)
        if self.made_etc_netns:
            try:
                os.rmdir("/etc/netns")  # only if nobody else has put a lab there since
            except OSError:
                pass
        self.created = []


# Momentary outages of the customer's own line, made at the gateway: one nft
# table whose base chains drop everything to or from the client's interface
# while the rules are in, and are flushed (accept everything) otherwise.
# Adding the rules takes a few milliseconds, flushing a few tens, so the dark
# time is what was asked within that.
OUTAGE_TABLE = "hopwise_outage"
OUTAGE_TABLE_SCRIPT = """table inet %s {
  chain forward { type filter hook forward priority -10; policy accept; }
  chain input { type filter hook input priority -10; policy accept; }
  chain output { type filter hook output priority -10; policy accept; }
}
""" % OUTAGE_TABLE
# The gateway forwards nothing for the client (a modem resyncing behind a
# gateway that still answers)...
FORWARD_DARK = ['add rule inet %s forward iifname "to-c" drop' % OUTAGE_TABLE,
                'add rule inet %s forward oifname "to-c" drop' % OUTAGE_TABLE]
# ...or the gateway itself is gone too (Wi-Fi roaming): not even its own
# echo replies come back.
GATEWAY_DARK = FORWARD_DARK + ['add rule inet %s input iifname "to-c" drop' % OUTAGE_TABLE,
                               'add rule inet %s output oifname "to-c" drop' % OUTAGE_TABLE]


def first_probe(log_path):
    """The epoch time at which the first probe of a lab address started, from
    the probe wrappers' log (HOPWISE_E2E_PROBE_LOG); None before that."""
    try:
        with open(log_path) as f:
            for line in f:
                word = line.split()
                if len(word) == 4 and word[0] == "start" and word[3].startswith("198.1"):
                    return float(word[1].replace(",", "."))
    except FileNotFoundError:
        pass
    return None


def probe_span(log_path):
    """Seconds from the first probe's start to the last probe's end in the
    probe wrappers' log (loopback checks included: they are part of the
    run); None when the log holds no finished probe."""
    starts, ends = [], []
    try:
        with open(log_path) as f:
            for line in f:
                word = line.split()
                if len(word) == 4:
                    (starts if word[0] == "start" else ends).append(float(word[1].replace(",", ".")))
    except FileNotFoundError:
        return None
    if not starts or not ends:
        return None
    return max(ends) - min(starts)


class Outage:
    """Darkens the customer's gateway on a timer that counts from the run's
    first probe: each (start, length) pair of `windows` in seconds, or, with
    `every`, `windows[0]` again every `every` seconds until stopped (a flap).
    Owned by one run: start() before the click, stop() after the results,
    which always leaves the gateway lit. `dark` records the times (epoch
    seconds) the rules were in, first probe as `origin`."""

    def __init__(self, lab, log_path, windows, gateway_dark=False, every=None,
                 wait_for_probe=60, longest_run=600):
        self.lab, self.log_path, self.windows, self.every = lab, log_path, windows, every
        self.rules = "\n".join(GATEWAY_DARK if gateway_dark else FORWARD_DARK) + "\n"
        self.wait_for_probe, self.longest_run = wait_for_probe, longest_run
        self.origin = None
        self.dark = []
        self.error = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.follow, daemon=True)

    def nft(self, script):
        return subprocess.run(["ip", "netns", "exec", self.lab.ns("gw"), "nft", "-f", "-"],
                              input=script, capture_output=True, text=True, timeout=10)

    def darken(self):
        r = self.nft(self.rules)
        if r.returncode != 0:
            raise LabError("nft: %s" % r.stderr.strip())
        return time.time()

    def lighten(self):
        self.nft("flush table inet %s\n" % OUTAGE_TABLE)
        return time.time()

    def sleep_until(self, when):
        """False when stopped before `when`."""
        return not self.stopping.wait(max(0.0, when - time.time()))

    def schedule(self):
        if self.every is None:
            yield from self.windows
            return
        start, length = self.windows[0]
        while start < self.longest_run:
            yield start, length
            start += self.every

    def follow(self):
        try:
            end = time.time() + self.wait_for_probe
            # Polled every 5 ms: the first probe is known within that.
            while self.origin is None:
                self.origin = first_probe(self.log_path)
                if self.origin is not None:
                    break
                if self.stopping.wait(0.005):
                    return
                if time.time() > end:
                    self.error = "no probe started within %d s" % self.wait_for_probe
                    return
            for start, length in self.schedule():
                if not self.sleep_until(self.origin + start):
                    return
                on = self.darken()
                stopped = not self.sleep_until(self.origin + start + length)
                self.dark.append((on, self.lighten()))
                if stopped:
                    return
        except (LabError, subprocess.SubprocessError) as e:
            self.error = str(e)
        finally:
            self.lighten()

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=30)
        if self.thread.is_alive():
            raise LabError("the outage timer did not end")

    def relative(self):
        """The dark times as (from, to) seconds after the first probe."""
        return [(a - self.origin, b - self.origin) for a, b in self.dark]


def skip_unless_ready(extra_tools=()):
    """Exits with SKIP, saying why, unless this is root with the lab's tools,
    the real probes and `extra_tools` (what the caller needs besides)."""
    if os.geteuid() != 0:
        print("SKIP: the network lab needs root for network namespaces")
        sys.exit(SKIP)
    for tool in ("ip", "iptables", "sysctl", *extra_tools):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
            sys.exit(SKIP)
    for real in ("/usr/bin/ping", "/usr/sbin/traceroute"):
        if not os.access(real, os.X_OK):
            print("SKIP: %s is missing (scripts/setup.sh installs it)" % real)
            sys.exit(SKIP)


def write_address_map(work, dc):
    """Maps the built-in addresses (control first, then the six datacenter
    addresses in table order) to their lab stand-ins in work/addresses.map,
    for the probe wrappers. Returns the map file and the lab's host names
    for the built-in addresses."""
    builtins = dict(zip(CONTROL, CONTROL_STANDINS))
    builtins.update(zip(dc, ORLANDO_STANDINS + MIAMI_STANDINS))
    mapfile = os.path.join(work, "addresses.map")
    with open(mapfile, "w") as f:
        for builtin, standin in builtins.items():
            f.write("%s %s\n" % (builtin, standin))
    return mapfile, {b: "builtin-%d.lab" % i for i, b in enumerate(builtins)}


def prepare_work(prefix, dc):
    """A fresh work folder for a lab test run through the window: open to the
    program run as another user, with the address map of write_address_map
    and bin/ holding the probe wrappers as ping and traceroute. Returns the
    folder, the map file, the host names and bin/."""
    work = tempfile.mkdtemp(prefix=prefix)
    os.chmod(work, 0o755)
    mapfile, hosts = write_address_map(work, dc)
    bindir = os.path.join(work, "bin")
    os.makedirs(bindir)
    wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "probe_wrapper")
    for prog in ("ping", "traceroute"):
        shutil.copy(wrapper, os.path.join(bindir, prog))
        os.chmod(os.path.join(bindir, prog), 0o755)
    return work, mapfile, hosts, bindir


def end_on_terminate():
    """A SIGTERM (a test runner's time limit) ends the script through its
    `finally` blocks, so the lab is taken down rather than left behind."""
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(1))


def up_or_skip(lab, hosts):
    """Builds the lab; exits with SKIP when this system cannot make
    namespaces at all (a failure after that is a real one)."""
    try:
        lab.up(hosts)
    except LabError as e:
        if not lab.created:
            print("SKIP: cannot create network namespaces here: %s" % e)
            sys.exit(SKIP)
        raise

"""A small isolated network for the end-to-end test, built from network
namespaces joined by veth pairs. Nothing is connected to the host's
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
"""

import os
import shutil
import subprocess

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

    def clear_rules(self):
        for box in self.created:
            for table in ("filter", "raw", "mangle"):
                self.inside(box, "iptables", "-t", table, "-F", check=False)

    def down(self):
        for box in reversed(self.created):
            self.run("ip", "netns", "del", self.ns(box), check=False)
        shutil.rmtree("/etc/netns/" + self.ns("c"), ignore_errors=True)
        self.created = []

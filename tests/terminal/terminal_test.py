#!/usr/bin/env python3
"""The terminal run (-run) of the built program over the fake probes, with
no display at all: its exit status for each kind of result, standard output
equal to the .txt (or with -json the .json) it saved, progress as plain
lines on a pipe and as one redrawn line on a pseudo-terminal, Ctrl+C and
SIGTERM ending every probe and leaving no file, and no window library,
display or accessibility module touched on the way. And the watch (-watch):
SIGTERM keeps it, and a watch killed outright is saved by the next one.

The fakes print recorded outputs and send nothing, and every run is also
inside a network namespace without uplink (unshare -n, or as another user
unshare -r -n), so not even a reverse lookup of a hop leaves the machine.

Exit status: 0 passed, 1 failed, 77 skipped (no network namespace to be had).
"""

import argparse
import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HEADINGS = ["[1/3] Testing this machine's Internet connection...",
            "[2/3] Testing the connection to the datacenters...",
            "[3/3] Tracing the path to each datacenter..."]
CANCELLED = "Cancelled: the test was stopped and no file was saved."

failures = []


def expect(ok, what, got=None):
    if not ok:
        failures.append("%s: got %r" % (what, got))
        print("  FAIL  %s: got %r" % (what, got), flush=True)


class Fakes:
    """A scenario folder for the fake ping and traceroute, and bin/ with them."""

    def __init__(self, work, name, fakes, fixtures):
        self.root = os.path.join(work, name)
        self.bindir = os.path.join(self.root, "bin")
        self.scenario = os.path.join(self.root, "scenario")
        self.fixtures = fixtures
        os.makedirs(self.bindir)
        for prog in ("ping", "traceroute"):
            shutil.copy(os.path.join(fakes, prog), os.path.join(self.bindir, prog))
            os.makedirs(os.path.join(self.scenario, prog))
        self.put("ping", "default", fixture="iputils/ping_clean.txt")
        self.put("traceroute", "default", fixture="traceroute/traceroute_clean.txt")

    def put(self, prog, name, text=None, fixture=None):
        if fixture:
            with open(os.path.join(self.fixtures, fixture)) as f:
                text = f.read()
        with open(os.path.join(self.scenario, prog, name), "w") as f:
            f.write(text)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "TERM")}
        env.update(PATH=self.bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=self.scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.update(extra)
        return env

    def folder(self, name):
        d = os.path.join(self.root, name)
        os.makedirs(d)
        return d


ISOLATION = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]


def isolated(cmd):
    return ISOLATION + cmd


def reports_in(folder):
    return sorted(glob.glob(os.path.join(folder, "dorvantex-hopwise-*")))


def run(binary, args, fakes, cwd, timeout=120, **env):
    r = subprocess.run(isolated([binary, *args]), cwd=cwd, env=fakes.env(**env),
                       capture_output=True, timeout=timeout)
    return r.returncode, r.stdout, r.stderr.decode()


def last_line(text):
    lines = text.rstrip("\n").split("\n")
    return lines[-1]


def two_replies():
    """What iputils ping prints when only the first two of its echo requests
    are answered (it is always asked for more)."""
    out = "PING 198.18.4.2 (198.18.4.2) 56(84) bytes of data.\n"
    for seq in (1, 2):
        out += "64 bytes from 198.18.4.2: icmp_seq=%d ttl=57 time=12.3 ms\n" % seq
    return out


def check_statuses(args, work):
    """Clean, loss into Orlando, loss on the customer's own line (to every
    address, its gateway included), and a ping that cannot measure here:
    each its status, and the document on standard output is the .txt saved
    in the working directory."""
    dc = args.datacenter.split(",")
    cases = [("clean", {}, 0, "OK"),
             ("orlando", {a: two_replies() for a in dc[:4]}, 3, "DEGRADED"),
             ("local", {"default": two_replies()}, 4, "CRITICAL"),
             ("cannot-measure", {"127.0.0.1": "iputils/ping_not_permitted.txt"}, 5, "DEGRADED")]
    for name, pings, status, state in cases:
        print("-- %s" % name, flush=True)
        fakes = Fakes(work, name, args.fakes, args.probe_fixtures)
        for addr, output in pings.items():
            if output.endswith(".txt"):
                fakes.put("ping", addr, fixture=output)
            else:
                fakes.put("ping", addr, output)
        if "127.0.0.1" in pings:
            fakes.put("ping", "127.0.0.1.exit", "2\n")
        cwd = fakes.folder("cwd")
        code, out, err = run(args.binary, ["-run", "-quick", "-lang", "en", "-name", "ACME"], fakes, cwd)
        expect(code == status, "%s: exit status" % name, (code, err[-400:]))
        files = reports_in(cwd)
        expect([os.path.splitext(f)[1] for f in files] == [".json", ".png", ".txt"],
               "%s: the three files in the working directory" % name, files)
        if len(files) != 3:
            continue
        js, png, txt = files
        with open(txt, "rb") as f:
            expect(out == f.read(), "%s: standard output is the .txt saved" % name, out[:200])
        with open(js) as f:
            report = json.load(f)
        expect(report["overall_state"] == state, "%s: overall state" % name, report["overall_state"])
        expect(report["customer"] == "ACME", "%s: the customer's name" % name, report["customer"])
        expect(last_line(err) == "Report saved: %s, %s, %s" % (txt, js, png),
               "%s: the last line names the files" % name, last_line(err))
        # On a pipe: plain lines, each step's heading once.
        expect("\r" not in err, "%s: no redrawing on a pipe" % name, err[:200])
        lines = err.split("\n")
        want = 0 if name == "cannot-measure" else 1  # the check stops the run before any step
        for h in HEADINGS:
            expect(lines.count(h) == want, "%s: heading %r shown %d time(s)" % (name, h, want), err[:600])
        if want:
            expect(len([l for l in lines if re.match(r"    \d+\.\d+\.\d+\.\d+ .* loss ", l)]) == 9,
                   "%s: a line per target" % name, err[:600])


def check_json_and_no_files(args, work):
    fakes = Fakes(work, "json", args.fakes, args.probe_fixtures)
    cwd, out_dir = fakes.folder("cwd"), fakes.folder("out")
    code, out, err = run(args.binary, ["-run", "-quick", "-json", "-out", out_dir, "-lang", "pt"], fakes, cwd)
    expect(code == 0, "-json: exit status", (code, err[-300:]))
    expect(reports_in(cwd) == [], "-out: nothing in the working directory", reports_in(cwd))
    files = reports_in(out_dir)
    expect(len(files) == 3, "-out: the three files there", files)
    if files:
        with open(files[0], "rb") as f:
            expect(out == f.read() + b"\n", "-json: standard output is the .json saved", out[:200])
        expect(json.loads(out)["language"] == "pt", "-json: the -lang language", out[:200])
    expect(last_line(err).startswith("Relatorio salvo: " + out_dir), "-lang pt: the last line", last_line(err))

    code, out, err = run(args.binary, ["-run", "-quick", "-out", "-"], fakes, cwd)
    expect(code == 0 and out.startswith(b"\n  DDD"), "-out -: the document", (code, out[:40]))
    expect(reports_in(cwd) == [], "-out -: no file", reports_in(cwd))
    expect(not last_line(err).startswith("Report saved"), "-out -: no file named", last_line(err))

    # A reader that goes away (| head) loses the document, not the files.
    gone = fakes.folder("reader-gone")
    p = subprocess.Popen(isolated([args.binary, "-run", "-quick"]), cwd=gone, env=fakes.env(),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdout.close()
    err = p.communicate(timeout=120)[1].decode()
    expect(p.returncode == 1, "reader gone: exit status", (p.returncode, err[-300:]))
    expect(len(reports_in(gone)) == 3, "reader gone: the files still saved", reports_in(gone))
    expect("could not write the document to standard output" in err, "reader gone: said so", err[-300:])

    code, out, err = run(args.binary, ["-version"], fakes, cwd)
    expect((code, out, err) == (0, b"hopwise-client 1.1\n", ""), "-version", (code, out, err))


def on_pty(binary, fakes, cwd, term):
    """Runs with standard error on a pseudo-terminal; returns the status and
    what the terminal received."""
    master, slave = pty.openpty()
    env = fakes.env(TERM=term)
    p = subprocess.Popen(isolated([binary, "-run", "-quick", "-lang", "en", "-out", "-"]), cwd=cwd,
                         env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    got = b""
    end = time.monotonic() + 120
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 1)
        if not ready:
            if p.poll() is not None:
                break
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the other end closed
            break
        if not chunk:
            break
        got += chunk
    os.close(master)
    return p.wait(timeout=30), got.decode(errors="replace").replace("\r\n", "\n")


def check_terminal(args, work):
    fakes = Fakes(work, "pty", args.fakes, args.probe_fixtures)
    cwd = fakes.folder("cwd")
    code, screen = on_pty(args.binary, fakes, cwd, "xterm")
    expect(code == 0, "pty: exit status", code)
    draws = screen.split("\r")
    expect(len(draws) > 10, "pty: one line redrawn in place", screen[:300])
    expect(screen.count("\n") == 1 and screen.endswith("\n"), "pty: the line ended once, at the end",
           screen[-200:])
    expect(any(d.startswith("[3/3] [####################] 100%") for d in draws),
           "pty: the last step with a full bar", draws[-3:])
    expect(all(len(d.rstrip("\n")) < 80 for d in draws), "pty: no line reaches the last column",
           max(draws, key=len))

    code, screen = on_pty(args.binary, fakes, cwd, "dumb")
    expect(code == 0, "TERM=dumb: exit status", code)
    expect("\r" not in screen and all(h + "\n" in screen for h in HEADINGS),
           "TERM=dumb: plain lines", screen[:300])


def fake_processes(scenario):
    """Processes started with this scenario's fakes (they carry its folder)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("HOPWISE_FAKE_DIR=" + scenario).encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def check_cancel(args, work):
    """Ctrl+C (SIGINT), SIGTERM, and Ctrl+C pressed twice, in the middle of
    the first step while nine pings are out: the run ends at once with 130,
    says so, and leaves no probe running and no file."""
    for sigs in ((signal.SIGINT,), (signal.SIGTERM,), (signal.SIGINT, signal.SIGINT)):
        name = "+".join(signal.Signals(sig).name for sig in sigs)
        fakes = Fakes(work, "cancel-" + name, args.fakes, args.probe_fixtures)
        fakes.put("ping", "default.sleep", "60\n")
        cwd = fakes.folder("cwd")
        p = subprocess.Popen(isolated([args.binary, "-run", "-lang", "en"]), cwd=cwd, env=fakes.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            first = p.stderr.readline().decode()
            expect(first == HEADINGS[0] + "\n", "%s: the first step began" % name, first)
            end = time.monotonic() + 30
            while time.monotonic() < end and len(fake_processes(fakes.scenario)) < 3:
                time.sleep(0.05)
            expect(len(fake_processes(fakes.scenario)) >= 3, "%s: pings out before the signal" % name,
                   fake_processes(fakes.scenario))
            t0 = time.monotonic()
            for sig in sigs:
                p.send_signal(sig)
            out, err = p.communicate(timeout=30)
            took = time.monotonic() - t0
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        err = first + err.decode()
        expect(p.returncode == 130, "%s: exit status" % name, (p.returncode, err[-300:]))
        expect(last_line(err) == CANCELLED, "%s: the line that says so" % name, err[-300:])
        expect(out == b"", "%s: nothing on standard output" % name, out[:100])
        expect(os.listdir(cwd) == [], "%s: no file, not even a temporary one" % name, os.listdir(cwd))
        # Killed and reaped before the program ended; a grandchild that the
        # kill of its group reached may still be on its way out.
        end = time.monotonic() + 10
        while time.monotonic() < end and fake_processes(fakes.scenario):
            time.sleep(0.05)
        expect(fake_processes(fakes.scenario) == [], "%s: no probe left running" % name,
               fake_processes(fakes.scenario))
        print("   %s ended the run in %.2f s" % (name, took), flush=True)


def check_no_window_library(args, work):
    """With a display, a Wayland socket and a session bus named in the
    environment, the terminal run connects to none of them and loads no
    accessibility module, nor does the terminal watch (display variables
    empty, the bus still named); the window road, traced the same way, does try
    the display (so the trace would see it)."""
    if shutil.which("strace") is None:
        print("   (strace is not installed: the trace of connections is left out)")
        return
    fakes = Fakes(work, "display", args.fakes, args.probe_fixtures)
    cwd = fakes.folder("cwd")
    env = dict(DISPLAY=":4242", WAYLAND_DISPLAY=os.path.join(fakes.root, "wayland-hw"),
               XDG_RUNTIME_DIR=fakes.root,
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(fakes.root, "bus-hw"))

    def traced(extra):
        log = os.path.join(fakes.root, "strace-%d.log" % len(os.listdir(fakes.root)))
        r = subprocess.run(["strace", "-f", "-qq", "-e", "trace=connect,openat", "-o", log,
                            *isolated([args.binary, *extra])], cwd=cwd, env=fakes.env(**env),
                           capture_output=True, timeout=120)
        with open(log) as f:
            return r.returncode, f.read()

    code, trace = traced(["-run", "-quick", "-out", "-"])
    expect(code == 0, "traced run: exit status", code)
    for needle in ("X11-unix", "wayland-hw", "bus-hw", "hopwise-a11y", "libatk-bridge"):
        expect(needle not in trace, "the terminal run never touches %s" % needle,
               [l for l in trace.split("\n") if needle in l][:3])
    # The watch goes to the terminal when the display variables are empty,
    # and touches nothing of the window either; its journal is the test's.
    env.update(DISPLAY="", WAYLAND_DISPLAY="", XDG_STATE_HOME=fakes.folder("state"))
    code, trace = traced(["-watch", "2s", "-out", "-"])
    expect(code == 0, "traced watch: exit status", code)
    for needle in ("X11-unix", "wayland-hw", "bus-hw", "hopwise-a11y", "libatk-bridge"):
        expect(needle not in trace, "the terminal watch never touches %s" % needle,
               [l for l in trace.split("\n") if needle in l][:3])
    env.update(DISPLAY=":4242", WAYLAND_DISPLAY=os.path.join(fakes.root, "wayland-hw"))
    code, trace = traced([])
    expect(code == 1 and ("X11-unix/X4242" in trace or "wayland-hw" in trace),
           "the window road, traced alike, tries the display", code)


def check_watch(args, work):
    """The watch from the terminal: SIGTERM stops it and keeps it (a clean
    line's status, the summary on standard output is the .txt saved, the
    journal gone); a watch killed outright leaves its journal, and the next
    watch saves that one first, under its own start, then watches anew."""
    fakes = Fakes(work, "watch", args.fakes, args.probe_fixtures)
    state = fakes.folder("state")
    cwd = fakes.folder("cwd")
    journal = os.path.join(state, "hopwise-client", "watch.journal")

    def start():
        return subprocess.Popen(isolated([args.binary, "-lang", "en", "-watch", "0"]), cwd=cwd,
                                env=fakes.env(XDG_STATE_HOME=state), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def rounds_in_journal(n):
        end = time.monotonic() + 60
        while time.monotonic() < end:
            try:
                with open(journal) as f:
                    if sum(1 for line in f if line.startswith("R\t")) >= n:
                        return True
            except FileNotFoundError:
                pass
            time.sleep(0.1)
        return False

    p = start()
    try:
        expect(rounds_in_journal(3), "the watch journals its rounds", journal)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    err = err.decode()
    expect(p.returncode == 0, "SIGTERM: the clean watch's status", (p.returncode, err[-400:]))
    expect("Stopping the watch and saving what it measured..." in err, "SIGTERM: says it stops", err[-400:])
    files = reports_in(cwd)
    exts = [os.path.splitext(f)[1] for f in files]
    expect(exts in ([".json", ".txt"], [".json", ".png", ".txt"]), "SIGTERM: the watch's files saved", files)
    if ".txt" in exts:
        with open(files[-1], "rb") as f:
            expect(out == f.read(), "SIGTERM: standard output is the .txt saved", out[:200])
    expect(not os.path.exists(journal), "SIGTERM: the journal removed once saved", journal)
    for f in files:
        os.remove(f)

    p = start()
    try:
        expect(rounds_in_journal(3), "the second watch journals its rounds", journal)
    finally:
        p.kill()
        p.wait()
    expect(os.path.exists(journal), "a killed watch leaves its journal", journal)
    code, out, err = run(args.binary, ["-lang", "en", "-watch", "2s"], fakes, cwd, XDG_STATE_HOME=state)
    expect(code == 0, "after a crash: exit status", (code, err[-400:]))
    expect("A watch left unfinished (started " in err and "was saved first" in err,
           "after a crash: the unfinished watch saved first", err[-400:])
    expect(len(glob.glob(os.path.join(cwd, "dorvantex-hopwise-watch-*.json"))) == 2,
           "after a crash: its files and the new watch's", reports_in(cwd))
    expect(not os.path.exists(journal), "after a crash: no journal left", journal)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--fakes", required=True)
    ap.add_argument("--probe-fixtures", required=True)
    ap.add_argument("--datacenter", required=True,
                    help="the six built-in datacenter addresses, comma-separated, in table order")
    args = ap.parse_args()
    args.binary = os.path.abspath(args.binary)
    if shutil.which("unshare") is None or subprocess.run(ISOLATION + ["true"], capture_output=True).returncode:
        print("SKIP: no network namespace can be made here (%s)" % " ".join(ISOLATION))
        return 77
    work = tempfile.mkdtemp(prefix="hopwise-terminal-")
    try:
        for check in (check_statuses, check_json_and_no_files, check_terminal, check_cancel,
                      check_no_window_library, check_watch):
            print("== %s" % check.__name__, flush=True)
            check(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("FAILED: %d check(s)" % len(failures))
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())

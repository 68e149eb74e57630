#!/usr/bin/env python3
"""The program as a screen reader uses it, through AT-SPI alone: no mouse,
no xdotool. A private Xvfb (and, with --wayland, weston nested in it), a
private session bus (dbus-run-session) with accessibility switched on in
GSettings as a desktop does it, the AT-SPI bus started as a desktop
starts it, and pyatspi from Debian.

In each language given: finds the program on the bus, reads the start
screen, types a customer name through EditableText, presses "Quick test"
through its action, follows the progress bar's value, reads the state and
every conclusion title on the results screen, presses "Paths" and reads
what each hop's marker says there, presses "Back", presses "Export report",
and checks the files and the customer they name. On X11 it also gives
the window the keyboard through the frame's Component, and checks that Tab
(pressed through AT-SPI's key synthesis) moves state-changed:focused
through the start screen's order and that each new screen focuses its
first button.

Everything runs inside a network namespace without uplink, with the fake
ping and traceroute first on PATH.

Exit status: 0 passed, 1 failed, 77 skipped (tools or namespaces missing).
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

SKIP = 77
DEBIAN_PYTHON = "/usr/bin/python3"  # pyatspi comes with Debian's python3
CUSTOMER = "Acme Lab"
# The language buttons' names (their labels read EN, PT, ES).
LANG_NAMES = {"en": "English", "pt": "Portugues", "es": "Espanol"}
LIBDECOR_NOTES = ("Couldn't open plugin directory", "No plugins found, falling back on no decorations")

# What each language's screens say (the window's own text tables).
TEXTS = {
    "en": {"title": "DORVANTEX - Network Diagnostics", "start": "Start test", "quick": "Quick test",
           "export": "Export report", "cancel": "Cancel", "caption": "Your name or company (optional)",
           "headline": "Network diagnostics", "result": "Result", "exported": "Report exported",
           "paths": "Paths", "back": "Back", "paths_title": "The path to each datacenter",
           "hop1": "Hop 1: No loss", "watch": "Watch"},
    "pt": {"title": "DORVANTEX - Diagnostico de Rede", "start": "Iniciar teste", "quick": "Teste rapido",
           "export": "Exportar relatorio", "cancel": "Cancelar", "caption": "Seu nome ou empresa (opcional)",
           "headline": "Diagnostico de rede", "result": "Resultado", "exported": "Relatorio exportado",
           "paths": "Caminhos", "back": "Voltar", "paths_title": "O caminho ate cada datacenter",
           "hop1": "Hop 1: Sem perda", "watch": "Acompanhar"},
}


class Failure(Exception):
    pass


def wait_for(what, pred, timeout, step=0.05):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        pump()
        try:
            value = pred()
        except Exception as e:  # objects come and go while the screen changes
            last, value = e, None
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out after %.0f s waiting for %s%s" % (timeout, what, " (%r)" % last if last else ""))


def pump():
    """Delivers the events that arrived (pyatspi hands them out from GLib's loop)."""
    from gi.repository import GLib
    ctx = GLib.MainContext.default()
    for _ in range(1000):
        if not ctx.iteration(False):
            break


# --- inside the private session ------------------------------------------

def walk(obj, depth=0):
    yield obj, depth
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def role(obj):
    return obj.getRoleName()


def screen_of(app):
    """The frame and the screen shown (the frame's one panel)."""
    frame = app.getChildAtIndex(0)
    panels = [c for c in frame if c is not None and role(c) == "panel"]
    return frame, (panels[0] if len(panels) == 1 else None)


def buttons(obj):
    return {o.name: o for o, _ in walk(obj) if role(o) in ("push button", "toggle button")}


class Session:
    def __init__(self, args, lang):
        self.args, self.lang, self.t = args, lang, TEXTS[lang]
        # Names that gained the focus, in order; None where the item was gone
        # before its name could be read (a button that closed its screen).
        self.focus = []
        self.keys = []   # (keysym, keycode) of the key presses the program passed on
        self.proc = None

    def on_event(self, e):
        if e.type == "object:state-changed:focused" and e.detail1 == 1:
            try:
                self.focus.append(e.source.name)
            except Exception:
                self.focus.append(None)

    def on_key(self, e):
        import pyatspi
        if e.type == pyatspi.KEY_PRESSED_EVENT:
            self.keys.append((e.id, e.hw_code))
        return False  # a listener that only listens: the window still acts on the key

    def start(self, env):
        import pyatspi
        self.reg = pyatspi.Registry
        self.reg.registerEventListener(self.on_event, "object:state-changed:focused")
        # Only the program can tell a screen reader of its keys: its own key
        # commands depend on the program passing them on.
        self.reg.registerKeystrokeListener(self.on_key, kind=(pyatspi.KEY_PRESSED_EVENT,),
                                           mask=pyatspi.allModifiers(), synchronous=True, preemptive=False)
        self.work = tempfile.mkdtemp(prefix="hopwise-atspi-", dir=os.environ["HOME"])
        program = os.path.join(self.work, "hopwise-client")
        shutil.copy(self.args.binary, program)
        shutil.copy(self.args.module, os.path.join(self.work, os.path.basename(self.args.module)))
        self.err = os.path.join(self.work, "stderr.txt")
        with open(self.err, "w") as err:
            self.proc = subprocess.Popen([program, "-lang", self.lang], cwd=self.work, env=env,
                                         stdout=subprocess.DEVNULL, stderr=err)

    def find(self):
        def found():
            if self.proc.poll() is not None:
                raise Failure("the program ended with status %d" % self.proc.returncode)
            for app in self.reg.getDesktop(0):
                if app is not None and app.name == "hopwise-client" and app.childCount == 1:
                    frame, screen = screen_of(app)
                    if screen is not None and any(role(o) == "entry" for o, _ in walk(screen)):
                        return app
            return None
        return wait_for("the program on the accessibility bus", found, 30)

    def run(self, x11):
        t = self.t
        app = self.find()
        frame, screen = screen_of(app)
        # 2. The start screen.
        if role(frame) != "frame" or frame.name != t["title"]:
            raise Failure("frame %s %r, expected frame %r" % (role(frame), frame.name, t["title"]))
        if screen.name != t["headline"]:
            raise Failure("start screen named %r" % screen.name)
        labels = [o.name for o, _ in walk(screen) if role(o) == "label"]
        entry = [o for o, _ in walk(screen) if role(o) == "entry"][0]
        captions = [r.getTarget(0).name for r in entry.getRelationSet()]
        btns = buttons(app)
        for name in (t["start"], t["quick"], t["watch"], *LANG_NAMES.values()):
            if name not in btns:
                raise Failure("no button %r on the start screen: %s" % (name, sorted(btns)))
        checked = [n for n in LANG_NAMES.values() if btns[n].getState().contains(STATE("CHECKED"))]
        print("%s start screen: %d labels (%s ...), entry labelled %s, language switch on %s"
              % (self.lang, len(labels), labels[0], captions, checked))
        if captions != [t["caption"]] or checked != [LANG_NAMES[self.lang]] or t["headline"] not in labels:
            raise Failure("start screen read wrongly")
        for b in (t["start"], t["quick"]):
            action = btns[b].queryAction()
            if action.nActions != 1 or action.getName(0) != "click":
                raise Failure("button %r has no click action" % b)

        # The live language switch: the same objects, their texts retold.
        other = "pt" if self.lang != "pt" else "en"
        btns[LANG_NAMES[other]].queryAction().doAction(0)
        wait_for("the texts in %s" % other, lambda: frame.name == TEXTS[other]["title"]
                 and buttons(app)[LANG_NAMES[other]].getState().contains(STATE("CHECKED"))
                 and entry.name == TEXTS[other]["caption"], 10)
        btns[LANG_NAMES[self.lang]].queryAction().doAction(0)
        wait_for("the texts back in %s" % self.lang, lambda: frame.name == t["title"], 10)
        print("%s language switch: the frame, the field and the buttons retold in %s and back"
              % (self.lang, other))

        # Focus through Tab, as on the keyboard (X11: the keys are synthesised there).
        if x11:
            frame.queryComponent().grabFocus()
            wait_for("the window to take the keyboard and the field the focus",
                     lambda: entry.getState().contains(STATE("FOCUSED")), 15)
            for _ in range(6):
                self.reg.generateKeyboardEvent(23, None, KEY("PRESSRELEASE"))  # Tab
                time.sleep(0.15)
            want = [t["caption"], t["start"], t["quick"], t["watch"], *LANG_NAMES.values()]
            wait_for("focus to follow Tab to Espanol", lambda: self.focus[-len(want):] == want, 15)
            print("%s Tab order: %s" % (self.lang, " -> ".join(self.focus[-len(want):])))
            tabs = self.keys.count((0xff09, 23))  # the Tab keysym, on the evdev keycode
            if tabs < 6:
                raise Failure("the screen reader's key listener heard %d of 6 Tabs: %s" % (tabs, self.keys))
            self.reg.generateKeyboardEvent(23, None, KEY("PRESSRELEASE"))  # back to the field
            wait_for("Tab to wrap to the field", lambda: self.focus[-1] == t["caption"], 15)

        # 3. The customer name, through EditableText; it reads back at once.
        entry.queryEditableText().setTextContents(CUSTOMER)
        back = entry.queryText().getText(0, -1)
        if back != CUSTOMER:
            raise Failure("the field reads back %r" % back)

        # 4. Quick test, through its action.
        buttons(app)[t["quick"]].queryAction().doAction(0)

        # 5. The progress bar's value.
        values = []

        def progress_or_results():
            _, s = screen_of(app)
            if s is None:
                return None
            if s.name == t["result"]:
                return "results"
            for o, _ in walk(s):
                if role(o) == "progress bar":
                    v = o.queryValue().currentValue
                    if not values or values[-1] != v:
                        values.append(v)
            return None
        wait_for("the results screen", progress_or_results, 240, step=0.1)
        print("%s progress values seen: %s" % (self.lang, " ".join("%.0f" % v for v in values)))
        if len(values) < 2 or values != sorted(values) or not any(0 < v < 100 for v in values):
            raise Failure("the progress bar's value did not move forward: %s" % values)

        # 6. The state and every conclusion on the results screen.
        _, results = screen_of(app)
        texts = [o.queryText().getText(0, -1) for o, _ in walk(results) if role(o) == "label"]
        state = texts[1] if len(texts) > 1 else None
        cards = [o.name for o, d in walk(results) if role(o) == "panel" and o.parent is not None
                 and role(o.parent) == "panel" and o.parent != results]
        print("%s results: state %r, %d conclusions: %s" % (self.lang, state, len(cards), "; ".join(cards)))
        if texts[0] != t["result"] or not state or not cards:
            raise Failure("results screen read wrongly: %s" % texts[:4])

        # 7. The Paths screen: each hop's marker says its state in words.
        buttons(app)[t["paths"]].queryAction().doAction(0)
        paths = wait_for("the Paths screen", lambda: screen_of(app)[1] is not None
                         and screen_of(app)[1].name == t["paths_title"] and screen_of(app)[1], 20)
        hops = [o.name for o, _ in walk(paths) if role(o) == "panel" and o.name.startswith(t["hop1"][:4])]
        print("%s Paths screen: %d hop markers, the first %r" % (self.lang, len(hops), hops[:1]))
        if t["hop1"] not in hops:
            raise Failure("the Paths screen does not say %r: %s" % (t["hop1"], hops[:6]))
        buttons(app)[t["back"]].queryAction().doAction(0)
        wait_for("the results screen again", lambda: screen_of(app)[1] is not None
                 and screen_of(app)[1].name == t["result"], 20)

        # 8. Export report.
        buttons(app)[t["export"]].queryAction().doAction(0)
        files = wait_for("the report files and the picture",
                         lambda: len(self.reports()) == 3 and self.reports(), 20)

        # 9. The files name the customer, and say what the screen said.
        with open([f for f in files if f.endswith(".json")][0], encoding="utf-8") as f:
            record = json.load(f)
        titles = [c["title"] for c in record["conclusions"]]
        if record["customer"] != CUSTOMER:
            raise Failure("the report names %r, not %r" % (record["customer"], CUSTOMER))
        if titles != cards:
            raise Failure("conclusions on screen %s, in the report %s" % (cards, titles))
        status = wait_for("the export status line", lambda: [
            o.name for o, _ in walk(screen_of(app)[1]) if role(o) == "label" and o.name.startswith(t["exported"])], 10)
        print("%s exported %s; status line %r" % (self.lang, ", ".join(os.path.basename(f) for f in files), status[0]))
        with open("/proc/%d/status" % self.proc.pid) as f:
            peak = [l.split()[1] for l in f if l.startswith("VmHWM:")]
        print("%s peak resident memory with the screen reader's tree: %.1f MB" % (self.lang, int(peak[0]) / 1024))
        if x11:
            # Each new screen put the focus on its first button.
            if t["cancel"] not in self.focus or self.focus[-1] != t["export"]:
                raise Failure("the screens did not focus their first buttons: %s" % self.focus)
            print("%s focus after Quick test: %s" % (self.lang, " -> ".join(
                map(str, self.focus[self.focus.index(t["cancel"]):]))))

    def reports(self):
        return sorted(glob.glob(os.path.join(self.work, "dorvantex-hopwise-*")))

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                status = self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise Failure("the program did not end within 10 s of being closed")
            if status != 0:
                raise Failure("closing ended with status %d" % status)
        with open(self.err) as f:
            # SDL's window decorations on Wayland (libdecor) say where they
            # found no plugin, with or without screen readers.
            said = "".join(l for l in f if not l.startswith(LIBDECOR_NOTES))
        if said:
            raise Failure("the program wrote to stderr: %s" % said[-2000:])


def STATE(name):
    import pyatspi
    return getattr(pyatspi, "STATE_" + name)


def KEY(name):
    import pyatspi
    return getattr(pyatspi, "KEY_" + name)


def inner(args):
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"],
                   check=True)
    # Starts the accessibility bus, as a desktop session does.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)
    weston = None
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(PATH=args.bindir + ":" + env.get("PATH", "/usr/bin:/bin"), HOPWISE_FAKE_DIR=args.scenario,
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    if args.wayland:
        runtime = os.environ["XDG_RUNTIME_DIR"]
        socket = "hopwise-atspi"
        log = open(os.path.join(runtime, "weston.log"), "w")
        weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
                                   "--socket=" + socket, "--width=900", "--height=680", "--idle-time=0"],
                                  stdout=log, stderr=subprocess.STDOUT)
        wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, socket)), 20)
        env.pop("DISPLAY", None)  # SDL can only use Wayland
        env["WAYLAND_DISPLAY"] = socket
    try:
        for lang in args.langs:
            s = Session(args, lang)
            try:
                s.start(env)
                s.run(x11=not args.wayland)
            finally:
                s.stop()
    finally:
        if weston is not None:
            weston.terminate()
            weston.wait(timeout=10)


# --- outside: the display, the bus and the clean-up -----------------------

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


def outer(args):
    from window_test import make_fakes
    from xdriver import start_xvfb, stop

    for tool in ("Xvfb", "dbus-run-session", "dbus-send", "gsettings", "unshare", DEBIAN_PYTHON) + \
            (("weston",) if args.wayland else ()):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/setup.sh installs it)" % tool)
            sys.exit(SKIP)
    if subprocess.run([DEBIAN_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0:
        print("SKIP: pyatspi is missing (scripts/setup.sh installs python3-pyatspi)")
        sys.exit(SKIP)
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        print("SKIP: at-spi2-core is missing (scripts/setup.sh installs it)")
        sys.exit(SKIP)
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        print("SKIP: unshare -n is not permitted here; the program is never run with a network")
        sys.exit(SKIP)

    home = tempfile.mkdtemp(prefix="hopwise-atspi-home-")  # 0700, also the runtime folder
    marker = "HOPWISE_ATSPI_RUN=%d-%d" % (os.getpid(), time.monotonic_ns())
    xvfb = None
    status = 1
    try:
        bindir, scenario = make_fakes(home, args.fakes, args.probe_fixtures)
        # Every target is pinged at once, in one round: pings that take 1.5 s
        # leave the bar time to be read on its way through that round.
        with open(os.path.join(scenario, "ping", "default.sleep"), "w") as f:
            f.write("1.5\n")
        xvfb, display = start_xvfb()
        # GSettings (dconf), dogtail and the buses keep to this run's folders.
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_"))}
        env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_CACHE_HOME=home + "/cache", XDG_DATA_HOME=home + "/data", LOGNAME="hopwise-atspi")
        env[marker.split("=")[0]] = marker.split("=")[1]
        cmd = ["unshare", "-n", "dbus-run-session", "--", DEBIAN_PYTHON, "-u", os.path.abspath(__file__),
               "--inner", "--binary", args.binary, "--module", args.module, "--bindir", bindir,
               "--scenario", scenario, "--langs", *args.langs] + (["--wayland"] if args.wayland else [])
        done = subprocess.run(cmd, env=env, timeout=args.timeout, stderr=subprocess.PIPE, text=True)
        # dbus-daemon's own notes about activations are not the program's.
        noise = [l for l in done.stderr.splitlines()
                 if l.strip() and not l.startswith(("dbus-daemon[", "SpiRegistry daemon"))]
        if noise:
            print("\n".join(noise[-40:]))
        status = done.returncode
    except subprocess.TimeoutExpired:
        print("FAIL: the test did not end within %d s" % args.timeout)
    finally:
        # The buses and the daemons they started carry the marker.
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
    ap.add_argument("--module", required=True, help="the accessibility module built beside the program")
    ap.add_argument("--fakes")
    ap.add_argument("--probe-fixtures")
    ap.add_argument("--langs", nargs="+", default=["en", "pt"])
    ap.add_argument("--wayland", action="store_true")
    ap.add_argument("--timeout", type=int, default=400)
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
        print("PASS: read and operated through AT-SPI (%s, %s)"
              % ("Wayland" if args.wayland else "X11", " and ".join(args.langs)))
        return
    sys.exit(outer(args))


if __name__ == "__main__":
    main()

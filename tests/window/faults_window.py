#!/usr/bin/env python3
"""Faults met through the real window under Xvfb, driven with xdotool.

Three sessions, each with a copy of the program in a temporary folder, the
fake ping and traceroute first on PATH and no network (unshare -n):

  close     probes that hang; "Quick test"; the window is closed while the
            run is stuck, the way a desktop closes it (WM_DELETE_WINDOW),
            with Ctrl+Q, and with SIGTERM: each time the program ends at
            once with status 0, prints nothing, writes no report, and no
            probe child outlives it.
  name      a long customer name with accents, CJK, right-to-left text and
            a character beyond the 16-bit plane is typed into the field:
            the run and the export work and both files carry the name.
  readonly  the program's folder is read-only (a private mount namespace):
            the export falls back to the working directory; then that is
            made read-only too and a second export shows the failure on
            the results screen, writes nothing and the window stays usable.
  xerror    another client destroys the program's window under it, so its
            next drawing request fails with an X error: the program logs
            the error in a line (Xlib's own handler would end it with
            status 1), carries on, and ends with status 0 when terminated.

The helpers (Xvfb, window search, clicks, screenshots, fakes) are those of
window_test.py. Exit status: 0 passed, 1 failed, 77 skipped.
"""

import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import screen  # noqa: E402
from window_test import (Failure, Window, make_fakes, reports_in, skip,  # noqa: E402
                         start_xvfb, wait_for)
from xdriver import exported  # noqa: E402

CRIT = screen.CHIPS["CRITICAL"]  # also the colour of a failed export's message


class XEvent(ctypes.Structure):
    """An XClientMessageEvent padded to the size of the XEvent union."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]


def close_like_a_desktop(display, window_id):
    """Sends WM_DELETE_WINDOW, the request a window manager's close button
    sends. Xvfb runs no window manager, so the message is built here."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display %s to close the window" % display)
    try:
        ev = XEvent()
        ev.type = 33  # ClientMessage
        ev.window = int(window_id)
        ev.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.format = 32
        ev.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(dpy, int(window_id), 0, 0, ctypes.byref(ev)):
            raise Failure("XSendEvent refused the close request")
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def destroy_window(display, window_id):
    """Destroys the window from another X client, as a misbehaving tool or
    window manager may: every later request of the program about it fails."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display %s to destroy the window" % display)
    try:
        x11.XDestroyWindow(dpy, int(window_id))
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


class Session:
    """One program on its own Xvfb, started by `argv_prefix` + the program."""

    def __init__(self, args, name, scenario_setup=None, argv=None, cwd=None):
        self.args, self.name = args, name
        self.work = tempfile.mkdtemp(prefix="hopwise-faults-%s-" % name)
        self.appdir = os.path.join(self.work, "app")  # the program alone, reports land here
        os.makedirs(self.appdir)
        self.program = os.path.join(self.appdir, "hopwise-client")
        shutil.copy(args.binary, self.program)
        self.bindir, self.scenario = make_fakes(self.work, args.fakes, args.probe_fixtures)
        os.makedirs(os.path.join(self.scenario, "state"))  # the fakes note hung children
        if scenario_setup:
            scenario_setup(self.scenario)
        self.argv = argv or ["unshare", "-n", self.program, "-lang", "en"]
        self.cwd = cwd or self.appdir
        self.xvfb = self.app = None

    def __enter__(self):
        self.xvfb, self.display = start_xvfb()
        try:
            try:
                self._launch()
            except Failure:
                # Seen once in a dozen sessions while other suites ran their
                # own X servers: the fresh display refused the connection. A
                # second attempt tells that apart from a program that cannot
                # open its window at all.
                if self.app is None or self.app.poll() != 1 or "x11 not available" not in self.stderr():
                    raise
                print("%s: the display refused the first connection (%r); starting again"
                      % (self.name, self.stderr().strip()))
                self._launch()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _launch(self):
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=self.display, PATH=self.bindir + ":" + env.get("PATH", "/usr/bin:/bin"),
                   HOPWISE_FAKE_DIR=self.scenario, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.err_path = os.path.join(self.work, "stderr.txt")
        with open(self.err_path, "w") as err:
            self.app = subprocess.Popen(self.argv, cwd=self.cwd, env=env,
                                        stdout=subprocess.DEVNULL, stderr=err)
        self.win = Window(self.display, self.app)
        self.win.find()
        self.win.park_mouse()

    def shot(self, label):
        s = self.win.shot()
        s.save_png(os.path.join(self.args.screenshots, "faults-%s-%s.png" % (self.name, label)))
        return s

    def start_screen(self):
        """The start screen's Quick test button and name field."""
        kind, found = self.win.wait_screen("start", 15)
        shot = self.win.shot()
        start_btn = found["buttons"][0]
        surfaces = shot.blobs(screen.SURFACE, found["top"], min_w=60, min_h=20)
        mid_y = screen.centre(start_btn)[1]
        quick = [b for b in surfaces if b[0] >= start_btn[2] and b[1] <= mid_y < b[3]]
        field = [b for b in surfaces if b[3] <= start_btn[1] and b[2] - b[0] > 200]
        if not quick or not field:
            raise Failure("start screen: no Quick test button or name field")
        return min(quick, key=lambda b: b[0]), max(field, key=lambda b: b[3])

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def hung_children(self):
        path = os.path.join(self.scenario, "state", "hung_children")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [int(p) for p in f.read().split()]

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None and self.app is not None:
            print("%s: program stderr: %r" % (self.name, self.stderr()))
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        # A program that failed to end its hung fake probes leaves them
        # behind; end the ones this session caused, by their own ids.
        for pid in self.hung_children():
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        self.xvfb.terminate()
        try:
            self.xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()
        subprocess.run(["chmod", "-R", "u+w", self.work], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)


def hang_everything(scenario):
    for prog in ("ping", "traceroute"):
        open(os.path.join(scenario, prog, "default.hang"), "w").close()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# The ways a window is closed while its probes hang: the window manager's
# close request, the keyboard, and the system ending the program.
CLOSES = [
    ("the window manager's close", lambda s: close_like_a_desktop(s.display, s.win.id)),
    ("Ctrl+Q", lambda s: s.win.key("ctrl+q")),
    ("SIGTERM", lambda s: s.app.send_signal(signal.SIGTERM)),
]


def case_close(args):
    for how, close in CLOSES:
        with Session(args, "close", hang_everything) as s:
            quick, _ = s.start_screen()
            s.win.click(screen.centre(quick))
            s.win.park_mouse()
            # The bar may still be empty, so "not the start screen" is the sign.
            wait_for("the run to start",
                     lambda: screen.classify(s.win.shot())[0] != "start", 10, step=0.25)
            wait_for("the hung probes to start", lambda: len(s.hung_children()) >= 1, 10)
            s.shot("1-progress")
            if how == "Ctrl+Q":
                s.win.focus()
            asked = time.monotonic()
            close(s)
            try:
                status = s.app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                raise Failure("close by %s: still running 10 s after it" % how)
            took = time.monotonic() - asked
            if status != 0:
                raise Failure("close by %s: exit status %d, stderr %r" % (how, status, s.stderr()))
            if s.stderr():
                raise Failure("close by %s: the program wrote to stderr: %r" % (how, s.stderr()))
            if reports_in(s.appdir):
                raise Failure("close by %s: report files were written: %s"
                              % (how, reports_in(s.appdir)))
            # The program kills its probes' groups before it ends; the bound
            # is only for a loaded machine that is slow to show them gone.
            hung = s.hung_children()
            try:
                wait_for("the hung probes to be gone",
                         lambda: not any(alive(p) for p in hung), 5, step=0.05)
            except Failure:
                raise Failure("close by %s: probe children still running 5 s after: %s"
                              % (how, [p for p in hung if alive(p)]))
            gone = time.monotonic() - asked
            print("close mid-run by %s: status 0 after %.2f s, no files, %d hung probe(s) "
                  "gone %.2f s after the close" % (how, took, len(hung), gone))


# A line of the program's log: the standard logger's time stamp, then the text.
LOG_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*)$")


def case_xerror(args):
    with Session(args, "xerror") as s:
        _, field = s.start_screen()
        # An active name field blinks its caret: the program keeps drawing.
        s.win.click(screen.centre(field))
        destroy_window(s.display, s.win.id)
        wait_for("an X error in the program's log",
                 lambda: "X error ignored" in s.stderr() or s.app.poll() is not None, 15)
        if s.app.poll() is not None:
            raise Failure("xerror: the program ended with status %d, stderr %r"
                          % (s.app.returncode, s.stderr()))
        s.app.send_signal(signal.SIGTERM)
        try:
            status = s.app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("xerror: still running 10 s after SIGTERM")
        if status != 0:
            raise Failure("xerror: exit status %d after SIGTERM, stderr %r" % (status, s.stderr()))
        lines = s.stderr().splitlines()
        texts = [LOG_LINE.match(line) for line in lines]
        if not all(texts) or not all(t.group(1).startswith("X error") for t in texts):
            raise Failure("xerror: stderr is not log lines about X errors: %r" % s.stderr())
        if len(lines) > 11:
            raise Failure("xerror: %d lines logged; a flood should be cut short" % len(lines))
        print("window destroyed under the program: %d X error line(s) logged, first %r; "
              "status 0 on SIGTERM" % (len(lines), texts[0].group(1)))


# Typed by xdotool: a long run of keyboard characters with quotes, backslash
# and markup, then accents, CJK, Hebrew and an emoji (one call per character:
# xdotool remaps a spare key for each of these, and in a run it loses some),
# with spaces kept at both ends.
NAME_ASCII = ' "Acme" \\ <b>&amp; Lab ' * 80
NAME_WIDE = 'Caf\u00e9 a\u00e7a\u00ed \u00f1and\u00fa \u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd \U0001F600 '


class LostKeystrokes(Failure):
    pass


def lost_keystrokes(got, want):
    """Whether `got` is `want` with characters missing and none changed: what
    xdotool does when the program reads a key after xdotool has already put
    back the keyboard mapping it borrowed for that character."""
    rest = iter(want)
    return len(got) < len(want) and all(ch in rest for ch in got)


def case_name(args):
    # A busy machine can make xdotool drop a keystroke; the program then
    # faithfully stores the shorter name. One more try tells that apart from
    # a fault of the program, which would alter or lose characters every time.
    try:
        type_long_name(args, "name")
    except LostKeystrokes as e:
        print("name: %s; typing it once more" % e)
        type_long_name(args, "name-again")


def type_long_name(args, session):
    typed = NAME_ASCII + NAME_WIDE
    with Session(args, session) as s:
        quick, field = s.start_screen()
        s.win.click(screen.centre(field))
        time.sleep(0.3)
        began = time.monotonic()
        s.win.xdotool("type", "--delay", "3", NAME_ASCII)
        for ch in NAME_WIDE:
            s.win.xdotool("type", ch)
            time.sleep(0.1)
        time.sleep(1.0)
        typing = time.monotonic() - began
        s.shot("1-typed")
        s.win.click(screen.centre(quick))
        s.win.park_mouse()
        kind, found = s.win.wait_screen("results", 240)
        s.shot("2-results")
        export = max(found["buttons"], key=lambda b: b[1])
        s.win.click(screen.centre(export))
        files = wait_for("the report files and the picture", lambda: exported(s.appdir), 15)
        js = [f for f in files if f.endswith(".json")][0]
        txt = [f for f in files if f.endswith(".txt")][0]
        with open(js, encoding="utf-8") as f:
            record = json.load(f)  # strict UTF-8 and JSON, or this raises
        got = record.get("customer", "")
        # Dear ImGui keeps 16-bit characters: one beyond that plane arrives
        # as U+FFFD. Everything else must reach the report unchanged.
        want = typed.replace("\U0001F600", "\ufffd")
        if got != want:
            first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                         min(len(got), len(want)))
            kind = LostKeystrokes if lost_keystrokes(got, want) else Failure
            raise kind("name: customer in the .json differs from what was typed at "
                       "character %d (%d typed, %d stored): %r vs %r"
                       % (first, len(want), len(got), got[first:first + 20],
                          want[first:first + 20]))
        with open(txt, encoding="utf-8") as f:
            text = f.read()
        if want.strip() not in text:
            raise Failure("name: the .txt report does not carry the typed name")
        if s.app.poll() is not None:
            raise Failure("name: the program ended with status %d" % s.app.returncode)
        print("long name: %d characters typed in %.1f s, exported; .json %d bytes (valid), "
              ".txt %d bytes" % (len(typed), typing, os.path.getsize(js), os.path.getsize(txt)))


def crit_pixels(shot, top):
    """Pixels of text in the critical red, antialiased onto the white page:
    red well above green, green close to blue (the warning orange and the
    success green fail one test or the other)."""
    count = 0
    for y in range(top, shot.h):
        for x in range(shot.w):
            r, g, b = shot.at(x, y)
            if r > 150 and r - g > 40 and abs(g - b) < 30:
                count += 1
    return count


def case_readonly(args):
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        print("readonly: skipped (no mount namespaces here)")
        return
    work = tempfile.mkdtemp(prefix="hopwise-faults-cwd-")
    try:
        # The program's folder is bound read-only in a private mount namespace,
        # which holds for root too; the working directory starts writable.
        script = ('mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && '
                  'exec unshare -n "$1/hopwise-client" -lang en')
        session = Session(args, "readonly")
        session.argv = ["unshare", "-m", "sh", "-c", script, "sh", session.appdir]
        session.cwd = work
        with session as s:
            quick, _ = s.start_screen()
            s.win.click(screen.centre(quick))
            s.win.park_mouse()
            kind, found = s.win.wait_screen("results", 240)
            if "CRITICAL" in found["chips"]:
                raise Failure("readonly: the fixtures should not give a CRITICAL state")
            s.shot("1-results")
            export = max(found["buttons"], key=lambda b: b[1])
            s.win.click(screen.centre(export))
            files = wait_for("the reports and the picture in the working directory",
                             lambda: exported(work), 15)
            if reports_in(s.appdir):
                raise Failure("readonly: files appeared in the read-only folder")
            s.win.park_mouse()
            saved, found = s.win.wait_export_status(export)
            saved.save_png(os.path.join(args.screenshots, "faults-%s-2-fallback.png" % s.name))
            before = crit_pixels(saved, found["top"])
            # Now the working directory goes read-only as well.
            subprocess.run(["nsenter", "-t", str(s.app.pid), "-m", "mount", "--bind", work, work],
                           check=True)
            subprocess.run(["nsenter", "-t", str(s.app.pid), "-m", "mount", "-o",
                            "remount,ro,bind", work], check=True)
            stamp = [os.stat(f).st_mtime_ns for f in files]
            export = max(found["buttons"], key=lambda b: b[1])
            s.win.click(screen.centre(export))
            s.win.park_mouse()
            # The failure's one line replaces the three of the export before.
            try:
                s.win.wait_export_status(export)
            except Failure:
                pass  # the checks below tell what the window shows instead
            failed = s.shot("3-failed")
            kind, found = screen.classify(failed)
            after = crit_pixels(failed, found["top"])
            if s.app.poll() is not None:
                raise Failure("readonly: the program ended with status %d" % s.app.returncode)
            if kind != "results":
                raise Failure("readonly: after the failed export the window shows %s" % kind)
            if after <= before:
                raise Failure("readonly: no failure message in the critical colour "
                              "(%d pixels before, %d after)" % (before, after))
            if [os.stat(f).st_mtime_ns for f in files] != stamp or reports_in(s.appdir):
                raise Failure("readonly: something was written after the folders became read-only")
            print("read-only folders: fallback export to the working directory (%s), then a "
                  "failure shown in red (%d pixels), nothing written, window alive"
                  % (", ".join(os.path.basename(f) for f in files), after - before))
    finally:
        subprocess.run(["chmod", "-R", "u+w", work], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


CASES = {"close": case_close, "name": case_name, "readonly": case_readonly, "xerror": case_xerror}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--fakes", required=True)
    ap.add_argument("--probe-fixtures", required=True)
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("cases", nargs="*", default=list(CASES))
    args = ap.parse_args()

    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng", "unshare", "nsenter"):
        if shutil.which(tool) is None:
            skip("%s is not installed (scripts/setup.sh installs it)" % tool)
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        skip("unshare -n is not permitted here; the window is never run with a network")
    try:
        ctypes.CDLL("libX11.so.6")
    except OSError:
        skip("libX11 is not installed")
    os.makedirs(args.screenshots, exist_ok=True)

    failed = False
    for name in args.cases:
        try:
            CASES[name](args)
        except Failure as e:
            print("FAIL %s: %s" % (name, e))
            failed = True
    if failed:
        print("screenshots in %s" % args.screenshots)
        sys.exit(1)
    print("PASS: window faults (screenshots in %s)" % args.screenshots)


if __name__ == "__main__":
    main()

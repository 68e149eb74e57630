"""Driving the program's real window on Xvfb as a person would: start a
private X server, find the window, look at it, click and type with xdotool.
Shared by the window test and the end-to-end lab test."""

import glob
import os
import subprocess
import time

import screen

TITLE = "DORVANTEX"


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


def start_xvfb(size="1280x1024", extra=()):
    """Xvfb on a display number it picks itself (-displayfd), so parallel
    test runs never collide. Returns the process and the display name."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size + "x24",
                             "-nolisten", "tcp", *extra], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    end = time.monotonic() + 15
    while not number.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        proc.wait()
        raise Failure("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def stop(proc, grace=10):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Window:
    """The program's window on one display, found by its title."""

    def __init__(self, display, proc):
        self.display, self.proc = display, proc
        self.env = dict(os.environ, DISPLAY=display)
        self.id = None
        self.x = self.y = self.w = self.h = 0

    def xdotool(self, *args, timeout=120):
        # Typing a long text sends one event at a time and waits for the
        # server after each; a busy machine stretches that to tens of seconds.
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True, timeout=timeout).stdout

    def find(self, timeout=30):
        def found():
            if self.proc.poll() is not None:
                raise Failure("the program ended with status %d before its window showed"
                              % self.proc.returncode)
            # A search has been seen to hang once on a machine busy with a
            # chroot and another X server; one that does is asked again.
            try:
                ids = self.xdotool("search", "--onlyvisible", "--name", TITLE, timeout=10).split()
            except subprocess.TimeoutExpired:
                return None
            return ids[0] if ids else None
        self.id = wait_for("the window", found, timeout)
        geo = dict(line.split("=", 1) for line in
                   self.xdotool("getwindowgeometry", "--shell", self.id).split())
        self.x, self.y = int(geo["X"]), int(geo["Y"])
        self.w, self.h = int(geo["WIDTH"]), int(geo["HEIGHT"])

    def shot(self):
        return screen.grab(self.display, self.x, self.y, self.w, self.h)

    def click(self, point):
        self.xdotool("mousemove", str(self.x + point[0]), str(self.y + point[1]), "click", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def focus(self):
        """Gives the window the keyboard, as a desktop does when it opens."""
        self.xdotool("windowfocus", "--sync", self.id)

    def key(self, *keys):
        """Key presses (xdotool names such as Tab, shift+Tab, Return)."""
        self.xdotool("key", "--delay", "80", *keys)

    def park_mouse(self):
        """Mouse off the window, so no hover colour changes what we look for."""
        self.xdotool("mousemove", "0", "0")

    def wait_screen(self, name, timeout):
        def seen():
            if self.proc.poll() is not None:
                raise Failure("the program ended with status %d" % self.proc.returncode)
            kind, found = screen.classify(self.shot())
            return (kind, found) if kind == name else None
        return wait_for("the %s screen" % name, seen, timeout, step=0.25)

    def wait_export_status(self, export, timeout=15):
        """After a click on Export report (at box `export`): the results
        screen once the export status has been drawn, which moves the row of
        buttons, so they are found where they now are. Returns the shot and
        what screen.classify found in it. Park the mouse first."""
        def moved():
            shot = self.shot()
            kind, found = screen.classify(shot)
            if kind == "results" and max(found["buttons"], key=lambda b: b[1]) != export:
                return shot, found
            return None
        return wait_for("the export status to show", moved, timeout, step=0.25)

    def start_controls(self, shot, found):
        """The start screen's Start test and Quick test buttons and name field."""
        top = found["top"]
        start_btn = found["buttons"][0]
        surfaces = shot.blobs(screen.SURFACE, top, min_w=60, min_h=20)
        mid_y = screen.centre(start_btn)[1]
        quick = [b for b in surfaces if b[0] >= start_btn[2] and b[1] <= mid_y < b[3]]
        field = [b for b in surfaces if b[3] <= start_btn[1] and b[2] - b[0] > 200]
        if not quick or not field:
            raise Failure("start screen: no Quick test button or name field found "
                          "(surfaces %s, start button %s)" % (surfaces, start_btn))
        return start_btn, min(quick, key=lambda b: b[0]), max(field, key=lambda b: b[3])

    def results_controls(self, shot, found):
        """The results screen's Export report, Open folder, Run again and Paths."""
        export = max(found["buttons"], key=lambda b: b[1])
        surfaces = shot.blobs(screen.SURFACE, found["top"], min_w=60, min_h=20)
        row = sorted((b for b in surfaces
                      if b[1] <= screen.centre(export)[1] < b[3] and b[0] >= export[2]),
                     key=lambda b: b[0])
        if len(row) != 3:
            raise Failure("results screen: expected Open folder, Run again and Paths beside "
                          "Export, found %s" % row)
        return export, row[0], row[1], row[2]


def exported(folder, before=()):
    """The .txt, .json and .png that one Export wrote in the folder (files in
    `before` left out), once all three are there; None until then."""
    files = sorted(f for f in glob.glob(os.path.join(folder, "dorvantex-hopwise-*"))
                   if f not in before)
    bases = {os.path.splitext(f)[0] for f in files}
    exts = sorted(os.path.splitext(f)[1] for f in files)
    if len(bases) == 1 and exts == [".json", ".png", ".txt"]:
        return files
    return None


def launch(cmd, display, err_path, **popen):
    """Starts the program and finds its window; returns the process and the
    Window. A fresh display has been seen to refuse the very first
    connection while other X servers start and stop on the machine: the
    program then ends at once with status 1 and "x11 not available", and is
    started once more. Any other early end is a failure."""
    for attempt in (1, 2):
        with open(err_path, "w") as err:
            proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err, **popen)
        win = Window(display, proc)
        try:
            win.find()
            return proc, win
        except Failure:
            with open(err_path) as f:
                said = f.read()
            stop(proc, grace=0)
            if attempt == 2 or proc.returncode != 1 or "x11 not available" not in said:
                raise
            print("the display refused the first connection (%r); starting again" % said.strip())
    raise Failure("unreachable")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def idle_cpu_share(pid, seconds=3.0):
    """Share of one core that the process used over the interval."""
    hz = os.sysconf("SC_CLK_TCK")
    before, t0 = cpu_ticks(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = cpu_ticks(pid), time.monotonic()
    return (after - before) / hz / (t1 - t0)

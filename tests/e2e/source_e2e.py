"""The real program plotting the user's own data, driven as a user and a
screen reader would: sources from a pipe, a growing file, datagrams and TCP
streams on loopback and a serial port (a socat pseudo-terminal pair),
Start/Stop with values arriving, bad lines, closing with the input still
open, and keeping the chart as a picture and as data. Every step waits for the state it checks.
Run by tests/a11y/atspi_e2e.sh (its own X server, window manager and D-Bus).
Usage: source_e2e.py <curve binary> <scratch dir> [case ...]
  Cases are named by their function (pipe_of_seq, datagrams); all by default.
"""
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "a11y"))
from atspi_test import Abort, POINTS, check, children, failures, find, named, need, poll, press  # noqa: E402

import pyatspi  # noqa: E402

LAST = re.compile(r"last value (-?[\d.e+]+)")


class Program:
    """One run of the binary, found on the accessibility bus."""

    def __init__(self, binary, scratch, args, stdin=subprocess.DEVNULL, env=None):
        self.err_path = os.path.join(scratch, f"stderr-{time.monotonic_ns()}.txt")
        self.proc = subprocess.Popen([binary, *args], stdin=stdin, stderr=open(self.err_path, "w"), env=env)
        desktop = pyatspi.Registry.getDesktop(0)
        self.app = need(f"curve {' '.join(args)}: on the accessibility bus",
                        poll(lambda: next(a for a in children(desktop) if a.get_process_id() == self.proc.pid),
                             timeout=30))
        self.window = need("its window 曲线 is there", poll(lambda: next(w for w in children(self.app) if w.name == "曲线")))
        self.chart = need("its chart describes itself",
                          poll(lambda: find(self.window, lambda a: POINTS.search(a.description or ""))))
        self.buttons = {c: find(self.window, named(pyatspi.ROLE_PUSH_BUTTON, c)) for c in ("Start/Stop", "关闭")}
        self.xid = poll(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid),
                                                "--name", "^曲线$"], capture_output=True, text=True).stdout.split()[0],
                        timeout=20)

    def description(self):
        self.chart.clearCache()
        return self.chart.description or ""

    def points(self):
        m = POINTS.search(self.description())
        return int(m.group(1)) if m else None

    def wait_description(self, what, pattern, timeout=30):
        seen = poll(lambda: re.search(pattern, self.description()), timeout=timeout)
        return check(f"{what} (saw {self.description()!r})", seen is not None)

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def open_files(self):
        files = []
        for fd in os.listdir(f"/proc/{self.proc.pid}/fd"):
            try:
                files.append(os.readlink(f"/proc/{self.proc.pid}/fd/{fd}"))
            except OSError:
                pass  # closed meanwhile
        return files

    def windows(self):
        return [w for w in children(self.app)]

    def click(self, x, y):
        """A real click at (x, y) of the window's client area."""
        info = subprocess.run(["xwininfo", "-id", self.xid], capture_output=True, text=True).stdout
        left = int(re.search(r"Absolute upper-left X: *(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y: *(-?\d+)", info).group(1))
        subprocess.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"], check=False)

    def start_stop(self):
        self.click(232 + 32, 16 + 12)  # where the stored layout puts Start/Stop

    def keys(self, *keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", self.xid], check=False)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=False)

    def close(self, what, within=5):
        start = time.monotonic()
        press(self.buttons["关闭"])
        try:
            code = self.proc.wait(timeout=within)
        except subprocess.TimeoutExpired:
            code = "still running"
        check(f"{what}: 关闭 exits with 0 at once (got {code} after {time.monotonic() - start:.1f} s)", code == 0)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def run_case(name, case, *args):
    print(f"-- {name}", flush=True)
    programs = []
    try:
        case(programs, *args)
    except Abort:
        pass
    finally:
        for p in programs:
            p.kill()


def pipe_of_seq(programs, binary, scratch):
    seq = subprocess.Popen(["seq", "1", "100000"], stdout=subprocess.PIPE)
    p = Program(binary, scratch, ["-"], stdin=seq.stdout)
    programs.append(p)
    seq.stdout.close()
    p.wait_description("seq 1 100000 | curve -: 100000 points, the last 100000",
                       r"^Line chart, 100000 points, last value 100000, vertical axis from 1 to 100000$")
    p.close("after the input ended")


def closes_mid_stream(programs, binary, scratch):
    seq = subprocess.Popen(["seq", "1", "10000000"], stdout=subprocess.PIPE)
    p = Program(binary, scratch, ["-"], stdin=seq.stdout)
    programs.append(p)
    seq.stdout.close()
    need("10^7 values streaming in: the first are shown", poll(lambda: (p.points() or 0) > 0, timeout=30))
    print(f"     ({p.points()} points when 关闭 is pressed)", flush=True)
    p.close("while 10^7 values stream in", within=3)
    seq.kill()
    seq.wait()


def values_arrive_as_written(programs, binary, scratch):
    producer = subprocess.Popen(["bash", "-c", "for i in $(seq 1 30); do echo $i; sleep 0.1; done"],
                                stdout=subprocess.PIPE)
    p = Program(binary, scratch, ["-"], stdin=producer.stdout)
    programs.append(p)
    producer.stdout.close()
    counts = set()
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        n = p.points()
        counts.add(n)
        if n == 30:
            break
    between = sorted(c for c in counts if c is not None and 0 < c < 30)
    check(f"one value every 100 ms: the curve grows as they arrive (counts seen on the way: {between})",
          30 in counts and len(between) >= 3)
    p.close("a slow producer")


def follows_a_file(programs, binary, scratch):
    path = os.path.join(scratch, "growing.txt")
    with open(path, "w") as f:
        f.write("1\n2\n3\n")
    p = Program(binary, scratch, [path])
    programs.append(p)
    p.wait_description("curve FILE: its 3 values", r"3 points, last value 3,")
    with open(path, "a") as f:
        f.write("4\n5\n")
    p.wait_description("lines appended later appear", r"5 points, last value 5,")
    with open(path, "w") as f:  # truncated, then written afresh
        f.write("10\n")
    p.wait_description("after a truncation it is read again from its start", r"6 points, last value 10,")
    check("the truncation is told on standard error",
          poll(lambda: "was truncated; reading it again from the start" in p.stderr(), timeout=10) is not None)
    p.close("following a file")


def stop_burst_start(programs, binary, scratch):
    p = Program(binary, scratch, ["-"], stdin=subprocess.PIPE)
    programs.append(p)

    def send(text):
        p.proc.stdin.write(text.encode())
        p.proc.stdin.flush()

    line = 0  # lines sent so far

    def marked(values, mark):
        """Sends values and then a bad line; returns once the program has read it."""
        nonlocal line
        send("".join(f"{v}\n" for v in values) + mark + "\n")
        line += len(values) + 1
        return poll(lambda: f':{line}: skipped, not a number: "{mark}"' in p.stderr(), timeout=30) is not None

    need("the first values are read", marked([1, 2], "first") or None)
    p.wait_description("the first values show", r"2 points, last value 2,")
    # The click reaches the window a moment later: probe until a value is held back.
    p.start_stop()
    value, held = 3, None
    for probe in range(3):
        need("a probe value is read", marked([value], f"probe{probe}") or None)
        if p.points() == value - 1:
            held = value
            break
        value += 1
    need(f"Start/Stop stops the curve ({p.description()!r})", held)
    # Bad lines five and on are only counted, so the burst ends the one-by-one reports.
    burst = list(range(held + 1, held + 1001))
    check(f"a bad line is reported with its number on standard error ({p.stderr().strip()[-120:]!r})",
          marked(burst, "bad line"))
    check(f"stopped: the curve does not change while values arrive ({p.description()!r})",
          p.points() == held - 1)
    check("no box for bad input", len(p.windows()) == 1)
    p.start_stop()
    last = burst[-1]
    p.wait_description("started again: every held value is added, in order",
                       rf"^Line chart, {last} points, last value {last},")
    p.close("with its input still open", within=3)


def xdotool_type_path(p, dialog, path):
    p.keys("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", path], check=False)
    subprocess.run(["xdotool", "key", "Return"], check=False)
    need("the dialog closes", poll(lambda: dialog not in p.windows(), timeout=20) or None)


def save_dialog(p, keys, title):
    known = set(p.windows())

    def opened():
        return next((w for w in p.windows() if w not in known and w.name == title), None)
    dialog = None
    for _ in range(4):  # a key pressed before the window had the focus goes nowhere: press again
        p.keys(keys)
        dialog = poll(opened, timeout=5)
        if dialog:
            break
    return need(f"{keys} opens the dialog '{title}'", dialog)


def save_data(p, path, what="Save data… writes the file"):
    """Save data… through its dialog, as a user does, until the file is there."""
    xdotool_type_path(p, save_dialog(p, "ctrl+s", "Save data"), path)
    check(what, poll(lambda: os.path.getsize(path) > 0, timeout=30) is not None)


def chart_extents(p):
    """Where the chart is on the screen, and its size: it fills the window below the controls."""
    p.chart.clearCache()
    return tuple(p.chart.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))


def chart_size(p):
    _, _, width, height = chart_extents(p)
    return f"{width}x{height}"


def chart_on_screen_differs(p, scratch, picture):
    """Pixels where the chart on screen differs from a PNG of its picture, as compare counts them."""
    x, y, width, height = chart_extents(p)
    screen = os.path.join(scratch, "screen.png")
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", screen], check=False)
    r = subprocess.run(["compare", "-metric", "AE", picture, screen, "null:"], capture_output=True, text=True)
    return r.stderr.strip()


def copied_picture(p, path):
    """Copy picture, and the clipboard's image saved at `path`; its size."""
    p.keys("ctrl+shift+c")
    with open(path, "wb") as f:
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], stdout=f,
                       stderr=subprocess.DEVNULL, timeout=10)
    return subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True).stdout


def keeps_what_it_shows(programs, binary, scratch):
    data = os.path.join(scratch, "values.txt")
    with open(data, "w") as f:
        f.write("".join(f"{i * 0.37 - 50:.6g}\n" for i in range(2000)))
    p = Program(binary, scratch, [data])
    programs.append(p)
    p.wait_description("a file of 2000 values", r"2000 points")
    shown = p.description()

    csv = os.path.join(scratch, "saved.csv")
    save_data(p, csv)
    with open(csv) as f:
        check("the data starts with the x,y header", f.readline() == "x,y\n")

    png = os.path.join(scratch, "saved.png")
    xdotool_type_path(p, save_dialog(p, "ctrl+shift+s", "Save picture"), png)
    check("Save picture… writes a PNG", poll(lambda: os.path.getsize(png) > 0, timeout=20) is not None)
    size = subprocess.run(["identify", "-format", "%wx%h", png], capture_output=True, text=True).stdout
    check(f"the picture is the chart's size, {chart_size(p)} (got {size})", size == chart_size(p))
    # Pixel for pixel what the window shows there.
    check(f"the saved picture equals the chart on screen (differing pixels: {chart_on_screen_differs(p, scratch, png)})",
          poll(lambda: chart_on_screen_differs(p, scratch, png) == "0", timeout=20) is not None)

    copied = os.path.join(scratch, "copied.png")
    got = poll(lambda: copied_picture(p, copied) == chart_size(p), timeout=20)
    check(f"Copy picture puts a {chart_size(p)} image on the clipboard (got {copied_picture(p, copied)})",
          got is not None)
    p.close("after saving")

    again = Program(binary, scratch, [csv])
    programs.append(again)
    again.wait_description("the saved data read back gives the same description", "^" + re.escape(shown) + "$")
    check("reading it back reports nothing", again.stderr().strip() == ""
          or "XDG_RUNTIME_DIR" in again.stderr())
    again.close("the saved data")


def long_curve_growing_shows_it_all(programs, binary, scratch):
    # A long curve of the program's own kind of values, then values one by
    # one: most repaint a few columns or nothing, and what shows in the end
    # is the whole picture, pixel for pixel.
    r, w = os.pipe()
    p = Program(binary, scratch, ["-"], stdin=r)
    os.close(r)
    programs.append(p)
    rng = random.Random(3)
    with os.fdopen(w, "w") as out:
        out.write("".join(f"{rng.randint(100, 149)}\n" for _ in range(100000)))
        out.flush()
        p.wait_description("100000 values", r"100000 points")
        for _ in range(400):
            out.write(f"{rng.randint(100, 149)}\n")
            out.flush()
            time.sleep(0.005)  # a slow producer: each value comes on its own
    p.wait_description("every value arrived", r"100400 points")
    copied = os.path.join(scratch, "grown.png")
    same = poll(lambda: copied_picture(p, copied) == chart_size(p) and chart_on_screen_differs(p, scratch, copied) == "0",
                timeout=20)
    check(f"the chart on screen is the whole picture (differing pixels: {chart_on_screen_differs(p, scratch, copied)})",
          same is not None)
    p.close("after the values")


def feed_runs_under_the_dialog(programs, binary, scratch):
    p = Program(binary, scratch, [])
    programs.append(p)
    dialog = save_dialog(p, "ctrl+s", "Save data")
    before = p.points()
    check(f"the samples keep coming while the file dialog is open ({before} points at first)",
          poll(lambda: p.points() > before, timeout=10) is not None)
    p.keys("Escape")
    check("Escape closes the dialog", poll(lambda: dialog not in p.windows(), timeout=10) is not None)
    p.close("without a source")


def command_line(binary, scratch):
    print("-- the command line", flush=True)
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for args, code, stream, pattern in [
        (["--help"], 0, "out", r"Usage: curve .*FILE \| -"),
        (["--version"], 0, "out", r"^curve \d+\.\d+\.\d+\n$"),
        ([os.path.join(scratch, "missing.txt")], 2, "err",
         r"^curve: cannot read .*missing.txt: No such file or directory\n$"),
        ([scratch], 2, "err", r"^curve: cannot read .*: Is a directory\n$"),
        (["a", "b"], 2, "err", r"^curve: one source at most \(got 2\)\nUsage:"),
        (["--frobnicate"], 2, "err", r"^curve: unknown option --frobnicate\nUsage:"),
        (["udp://:0"], 2, "err", r"^curve: cannot listen on udp://:0: the port is a number from 1 to 65535, not \"0\"\n$"),
        (["foo://x"], 2, "err",
         r"^curve: cannot listen on foo://x: unknown scheme \"foo\" \(udp://, tcp://, tcp-listen://, mqtt:// and "
         r"mqtts:// are known\)\n$"),
        (["tcp://:9000"], 2, "err", r"^curve: cannot connect to tcp://:9000: no host: the address is tcp://HOST:PORT\n$"),
        (["tcp-listen://localhost:9000"], 2, "err",
         r"^curve: cannot listen on tcp-listen://localhost:9000: \"localhost\" is not a numeric IPv4 address\n$"),
        (["serial:" + os.path.join(scratch, "ttyACM9")], 2, "err",
         r"^curve: cannot open .*ttyACM9: No such file or directory\n$"),
        (["--baud", "1234", "/dev/ttyACM0"], 2, "err", r"^curve: --baud takes a standard rate .*not \"1234\"\nUsage:"),
        (["--baud", "9600", "/dev/null"], 2, "err",
         r"^curve: cannot read /dev/null: not a serial port, which --baud is for\n$"),
        (["mqtt://me:secret@127.0.0.1/lab/#"], 2, "err",
         r"^curve: cannot subscribe to mqtt://me:\*\*\*@127.0.0.1/lab/#: a password does not go in the address"),
        (["mqtt://127.0.0.1:1883"], 2, "err", r"^curve: cannot subscribe to mqtt://127.0.0.1:1883: no topic"),
        (["--password-file", "/dev/null", "mqtt://127.0.0.1/t"], 2, "err",
         r"^curve: --password-file goes with a user in the address"),
        (["--last", "30x", "-"], 2, "err", r"^curve: --last takes a whole number of points, 1 or more, or a time "
         r"in ms, s, min or h \(30s, 5min\), not \"30x\"\nUsage:"),
        (["--time"], 2, "err", r"^curve: --time goes with a source"),
        (["--password-file", os.path.join(scratch, "missing"), "mqtt://me@127.0.0.1/t"], 2, "err",
         r"^curve: cannot read the password in .*missing: No such file or directory\n$"),
    ]:
        r = subprocess.run([binary, *args], env=bare, capture_output=True, text=True, timeout=20)
        text = r.stdout if stream == "out" else r.stderr
        check(f"curve {' '.join(args)} without a display: exit {code}, {pattern!r} (got {r.returncode}, {text[:80]!r})",
              r.returncode == code and re.search(pattern, text, re.S) is not None)
    # Output that cannot be written is a failure, with the system's reason.
    for arg, what in [("--help", "the help"), ("--version", "the version")]:
        with open("/dev/full", "w") as full:
            r = subprocess.run([binary, arg], env=bare, stdout=full, stderr=subprocess.PIPE, text=True, timeout=20)
        check(f"curve {arg} into a full device: exit 2 and why (got {r.returncode}, {r.stderr!r})",
              r.returncode == 2 and r.stderr == f"curve: cannot write {what}: No space left on device\n")


def legend_entry(p, name):
    """The legend's entry for a curve, as assistive tools see it."""
    return poll(lambda: find(p.chart, lambda a: a.getRole() == pyatspi.ROLE_CHECK_BOX and a.name == name), timeout=10)


def click_accessible(p, acc):
    """A real click on the middle of an accessible's box on screen."""
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"], check=False)


def several_named_curves(programs, binary, scratch):
    # A board's kind of output: labelled values, one reading a line.
    r, w = os.pipe()
    p = Program(binary, scratch, ["-"], stdin=r)
    os.close(r)
    programs.append(p)
    with os.fdopen(w, "w") as out:
        out.write("".join(f"temp:{20 + i % 3}.5,hum:{40 + i}\n" for i in range(50)))
    p.wait_description("temp:…,hum:… lines give two named curves",
                       r"^Line chart, 2 curves; temp: 50 points, last value 21\.5; hum: 50 points, last value 89; "
                       r"vertical axis from 20\.5 to 89")
    temp, hum = legend_entry(p, "temp"), legend_entry(p, "hum")
    need("the legend names both curves, for assistive tools too", (temp and hum) or None)
    check("both entries say their curve is shown",
          all(e.getState().contains(pyatspi.STATE_CHECKED) for e in (temp, hum)))
    click_accessible(p, hum)
    p.wait_description("a click on hum's entry hides it and the axis follows what is shown",
                       r"; hum \(hidden\): 50 points, last value 89; vertical axis from 20\.5 to 22\.5")
    check("its entry says so", poll(lambda: not hum.getState().contains(pyatspi.STATE_CHECKED), timeout=10) is not None)
    click_accessible(p, hum)
    p.wait_description("a second click shows it again", r"; hum: 50 points, last value 89; vertical axis from 20\.5 to 89")
    shown = p.description()

    csv = os.path.join(scratch, "two.csv")
    save_data(p, csv)
    with open(csv) as f:
        lines = f.read().splitlines()
    check(f"a column per curve, named (got {lines[:2]})", lines[:2] == ["x,temp,hum", "0,20.5,40"])
    p.close("two curves")
    again = Program(binary, scratch, [csv])
    programs.append(again)
    again.wait_description("read back, the same curves, names and values", "^" + re.escape(shown) + "$")
    again.close("the saved curves")


def readout_under_the_pointer(programs, binary, scratch):
    # Ten points over the plot's few hundred columns: each column holds one at most.
    r, w = os.pipe()
    p = Program(binary, scratch, ["-"], stdin=r)
    os.close(r)
    programs.append(p)
    with os.fdopen(w, "w") as out:
        out.write("".join(f"temp:{20 + i}.5,hum:{40 + i}\n" for i in range(10)))
    p.wait_description("two curves of ten points", r"^Line chart, 2 curves; temp: 10 points")
    x, y, width, height = p.chart.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 3), str(y + height // 2)], check=False)
    p.wait_description("the pointer over the plot: the readout ends the description",
                       r"; at x [\d.]+: temp \d+\.5( at x \d+)?; hum \d+( at x \d+)?$")
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width + 40), str(y + height // 2)], check=False)
    p.wait_description("the pointer gone from the chart: no readout", r"vertical axis from [\d.]+ to [\d.]+$")

    # The keyboard: a click on an entry gives the chart the focus (two keep the curve shown).
    temp = need("temp's legend entry", legend_entry(p, "temp"))
    click_accessible(p, temp)
    click_accessible(p, temp)
    p.wait_description("temp shown again", r"; temp: 10 points")
    p.keys("Right")
    p.wait_description("Right shows the readout", r"; at x [\d.]+")
    first = p.description()
    p.keys("shift+Right")
    p.wait_description("Shift+Right moves it", r"; at x [\d.]+", timeout=10)
    check("it moved", poll(lambda: p.description() != first, timeout=10) is not None)
    p.keys("Escape")
    p.wait_description("Escape hides it", r"vertical axis from [\d.]+ to [\d.]+$")
    p.close("the readout")


def statistics_line(programs, binary, scratch):
    r, w = os.pipe()
    p = Program(binary, scratch, ["--stats", "-"], stdin=r)
    os.close(r)
    programs.append(p)
    with os.fdopen(w, "w") as out:
        out.write("".join(f"temp:{20 + i % 3}.5,hum:{40 + i}\n" for i in range(50)))
    p.wait_description("--stats: each curve's minimum, maximum, mean and last value over what is shown",
                       r"; temp: 50 points, last value 21\.5, shown: min 20\.5, max 22\.5, mean 21\.48, last 21\.5; "
                       r"hum: 50 points, last value 89, shown: min 40, max 89, mean 64\.5, last 89; vertical")
    action = p.chart.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    need(f"the chart offers Statistics to assistive tools (has {names})", "Statistics" in names or None)
    action.doAction(names.index("Statistics"))
    p.wait_description("Statistics run by a screen reader hides them",
                       r"; temp: 50 points, last value 21\.5; hum: 50 points, last value 89; vertical")
    p.close("the statistics")


def logarithmic_axis(programs, binary, scratch):
    r, w = os.pipe()
    p = Program(binary, scratch, ["--log-y", "--stats", "-"], stdin=r)
    os.close(r)
    programs.append(p)
    with os.fdopen(w, "w") as out:
        out.write("1\n10\n100\n0\n-5\n1000\n")
    p.wait_description("--log-y: the axis in values, what it cannot draw counted",
                       r"shown: min -5, max 1000, mean 184\.333, last 1000, 2 not drawn \(\u2264 0\), "
                       r"vertical axis from 1 to 1000, logarithmic$")
    action = p.chart.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    need(f"the chart offers the logarithmic axis to assistive tools (has {names})",
         "Vertical axis: logarithmic" in names or None)
    action.doAction(names.index("Vertical axis: logarithmic"))
    p.wait_description("run by a screen reader, it turns the axis straight again",
                       r"shown: min -5, max 1000, mean 184\.333, last 1000, vertical axis from -5 to 1000$")
    p.close("the logarithmic axis")


def chart_fills(p, what):
    """The chart's extents against the window's client area: 8 pixels' margin left, right and below, 48 above."""
    seen = {}

    def filled():
        info = subprocess.run(["xwininfo", "-id", p.xid], capture_output=True, text=True).stdout
        left, top, width, height = (int(re.search(rf"{k}: *(-?\d+)", info).group(1)) for k in
                                    ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        p.chart.clearCache()
        seen["chart"] = tuple(p.chart.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
        seen["wanted"] = (left + 8, top + 48, width - 16, height - 56)
        return True if seen["chart"] == seen["wanted"] else None

    done = poll(filled, timeout=20) is not None
    return check(f"{what} ({seen})", done)


def fills_the_window(programs, binary, scratch):
    r, w = os.pipe()
    p = Program(binary, scratch, ["-"], stdin=r)
    os.close(r)
    programs.append(p)
    with os.fdopen(w, "w") as out:
        out.write("".join(f"{i % 7}\n" for i in range(100)))
    p.wait_description("100 values", r"^Line chart, 100 points")
    screen = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    sw, sh = (int(v) for v in re.search(r"dimensions: *(\d+)x(\d+)", screen).groups())
    info = subprocess.run(["xwininfo", "-id", p.xid], capture_output=True, text=True).stdout
    width, height = (int(re.search(rf"{k}: *(\d+)", info).group(1)) for k in ("Width", "Height"))
    check(f"the window opens at a large share of the {sw}x{sh} screen, never larger (got {width}x{height})",
          sw * 0.7 <= width <= sw and sh * 0.6 <= height <= sh)
    chart_fills(p, "the chart fills the window as it opens")
    subprocess.run(["xdotool", "windowsize", "--sync", p.xid, "640", "420"], check=False)
    chart_fills(p, "resized to 640x420, the chart follows")
    subprocess.run(["wmctrl", "-i", "-r", p.xid, "-b", "add,maximized_vert,maximized_horz"], check=False)
    chart_fills(p, "maximised, the chart fills it")
    p.close("the chart filling the window")


def a_bad_field_keeps_the_others(programs, binary, scratch):
    producer = subprocess.Popen(["printf", "1 2 3\\n4 oops 6\\n7 8 9\\n"], stdout=subprocess.PIPE)
    p = Program(binary, scratch, ["-"], stdin=producer.stdout)
    programs.append(p)
    producer.stdout.close()
    p.wait_description("three columns, one bad field: the other two values of its line are kept",
                       r"^Line chart, 3 curves; 1: 3 points, last value 7; 2: 2 points, last value 8; "
                       r"3: 3 points, last value 9;")
    check(f"the bad field is reported with its line and field ({p.stderr().strip()!r})",
          poll(lambda: re.search(r"standard input:2: field 2: not a number, left missing: \"oops\"", p.stderr()), timeout=10) is not None)
    p.close("three columns")


def under_a_flood(programs, binary, scratch):
    # yes 1 writes faster than any window draws: the window must still answer
    # at once. The times are printed; the checks are that each answer comes.
    yes = subprocess.Popen(["yes", "1"], stdout=subprocess.PIPE)
    start = time.monotonic()
    p = Program(binary, scratch, ["--max-memory", "6G", "-"], stdin=yes.stdout)
    programs.append(p)
    yes.stdout.close()
    found = time.monotonic() - start
    need("the flood is drawn", poll(lambda: (p.points() or 0) > 100000, timeout=30))
    entry = need("the entry box", find(p.window, lambda a: a.getRole() == pyatspi.ROLE_TEXT))
    box_input = need("BtnInput", find(p.window, named(pyatspi.ROLE_PUSH_BUTTON, "BtnInput")))

    known = set(p.windows())
    entry.queryEditableText().setTextContents("")
    t0 = time.monotonic()
    press(box_input)
    box = poll(lambda: next((w for w in p.windows() if w not in known), None), timeout=20)
    clicked = time.monotonic() - t0
    check("a click on BtnInput shows its notice while the flood runs", box is not None)
    if box:
        p.keys("Return")
        check("the notice closes", poll(lambda: box not in p.windows(), timeout=20) is not None)

    entry.queryEditableText().setTextContents("7")
    t0 = time.monotonic()
    press(box_input)
    typed = poll(lambda: re.search(r"vertical axis from 1 to 7$", p.description()), timeout=20)
    drawn = time.monotonic() - t0
    check(f"a typed 7 joins the curve while the flood runs ({p.description()!r})", typed is not None)
    still = "reading paused at the memory limit" not in p.stderr()
    print(f"     under yes 1: on the accessibility bus after {found * 1e3:.0f} ms, a click's notice after "
          f"{clicked * 1e3:.0f} ms, a typed value in the description after {drawn * 1e3:.0f} ms"
          f" ({'the flood still running' if still else 'the flood had reached the limit'})", flush=True)
    p.close("under a flood", within=10)
    yes.kill()
    yes.wait()


def memory_limit(programs, binary, scratch):
    # A counting producer far beyond the limit: reading pauses, the producer
    # waits on its pipe, and what was read is every number from 1 on.
    seq = subprocess.Popen(["seq", "1", "1000000000"], stdout=subprocess.PIPE)
    p = Program(binary, scratch, ["--max-memory", "64M", "-"], stdin=seq.stdout)
    programs.append(p)
    seq.stdout.close()
    check("at the limit it says so on standard error",
          poll(lambda: "reading paused at the memory limit of 64 MiB" in p.stderr(), timeout=60) is not None)
    points = p.points()
    check(f"the points fill the limit, no more ({points} points of 8.5 bytes in 64 MiB)",
          points is not None and 7000000 <= points <= 64 * 2**20 // 8.5 + 2**17)
    check("the producer is held back, not ended", seq.poll() is None)
    # The chart names the pause in its title, which screen readers read as its name.
    check(f"the chart says so ({p.chart.name!r})",
          poll(lambda: "Input paused at the memory limit (64 MiB)" in (p.chart.name or ""), timeout=10) is not None)
    csv = os.path.join(scratch, "limit.csv")
    save_data(p, csv, "Save data… still writes the file")
    with open(csv) as f:
        header = f.readline()
        rows = [line for line in f]
    gaps = [i for i, line in enumerate(rows) if line != f"{i},{i + 1}\n"][:3]
    check(f"every number read is kept, in order ({len(rows)} rows, first departures {gaps})",
          header == "x,y\n" and len(rows) == points and not gaps)
    p.close("at the memory limit", within=10)
    seq.kill()
    seq.wait()


def datagrams(programs, binary, scratch):
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    address = f"udp://127.0.0.1:{port}"
    p = Program(binary, scratch, [address])
    programs.append(p)
    a, b = (socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2))
    try:
        a.sendto(b"1\n2\n3", ("127.0.0.1", port))
        b.sendto(b"oops\n4", ("127.0.0.1", port))
        a.sendto(b"5\n", ("127.0.0.1", port))
        p.wait_description("datagrams from two senders: a row a line, the last of each without its newline too",
                           r"^Line chart, 5 points, last value 5, vertical axis from 1 to ")
    finally:
        a.close()
        b.close()
    check(f"a bad line in a datagram is told with its line ({p.stderr()!r})",
          poll(lambda: f'curve: {address}:4: skipped, not a number: "oops"' in p.stderr(), timeout=10) is not None)
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = subprocess.run([binary, address], env=bare, capture_output=True, text=True, timeout=20)
    check(f"a second curve on the same port: exit 2 and why (got {r.returncode}, {r.stderr!r})",
          r.returncode == 2 and r.stderr == f"curve: cannot listen on {address}: Address already in use\n")
    p.close("listening on a port")


def free_tcp_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def tcp_server(port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # the port again while the last connection lingers
    server.bind(("127.0.0.1", port))
    server.listen(1)
    server.settimeout(30)
    return server


def tcp_streams(programs, binary, scratch):
    # Listening: two clients' parts of lines interleaved, each line whole.
    port = free_tcp_port()
    address = f"tcp-listen://127.0.0.1:{port}"
    p = Program(binary, scratch, [address])
    programs.append(p)
    a, b = (socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(2))
    try:
        for sender, text in [(a, b"1\n2"), (b, b"3"), (a, b"0\n"), (b, b"0\n4"), (b, b"0\n")]:
            sender.sendall(text)
            time.sleep(0.05)  # read apart
        p.wait_description("two clients' interleaved parts: 1, 20, 30, 40", r"^Line chart, 4 points, ")
        a.sendall(b"5")
    finally:
        a.close()
        b.close()
    p.wait_description("a client's unfinished last line counts once it leaves",
                       r"^Line chart, 5 points, last value 5, vertical axis from 1 to ")
    csv = os.path.join(scratch, "tcp.csv")
    save_data(p, csv)
    with open(csv) as f:
        values = sorted(float(line.split(",")[1]) for line in f.read().splitlines()[1:])
    check(f"each client's lines whole, none with the other's bytes inside ({values})", values == [1, 5, 20, 30, 40])
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = subprocess.run([binary, address], env=bare, capture_output=True, text=True, timeout=20)
    check(f"a second curve on the same port: exit 2 and why (got {r.returncode}, {r.stderr!r})",
          r.returncode == 2 and r.stderr == f"curve: cannot listen on {address}: Address already in use\n")
    check(f"nothing told while listening ({p.stderr()!r})", p.stderr() == "")
    p.close("listening for TCP clients")

    # Connecting: no server at first, then one that drops the connection and comes back.
    port = free_tcp_port()
    address = f"tcp://127.0.0.1:{port}"
    q = Program(binary, scratch, [address])
    programs.append(q)
    told = lambda: [line for line in q.stderr().splitlines() if line.startswith(f"curve: {address}: ")]  # noqa: E731
    refused = f"curve: {address}: connection refused; trying again"
    check(f"a refused connection is told, and the window stays ({q.stderr()!r})",
          poll(lambda: told() == [refused], timeout=10) is not None)
    server = tcp_server(port)
    connection, _ = server.accept()
    connection.sendall(b"1\n2\n3")
    server.close()
    connection.close()
    q.wait_description("values from the first connection, its cut last line too",
                       r"^Line chart, 3 points, last value 3, ")
    check(f"the drop is told, then the refusals once ({q.stderr()!r})",
          poll(lambda: len(told()) >= 4, timeout=10) is not None)
    server = tcp_server(port)
    connection, _ = server.accept()
    connection.sendall(b"4\n5\n")
    q.wait_description("values again once the server is back", r"^Line chart, 5 points, last value 5, ")
    connected = f"curve: {address}: connected"
    closed = f"curve: {address}: the server closed the connection; trying again"
    check(f"each change told once ({told()!r})",
          poll(lambda: told() == [refused, connected, closed, refused, connected], timeout=10) is not None)
    q.close("connected to a TCP server")
    connection.close()
    server.close()


def run_action(acc, name):
    """Runs one of the accessible's own commands by name, as a screen reader does."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise Abort(f"'{acc.name}' has no {name!r} action (has {names})")
    action.doAction(names.index(name))


class Board:
    """A board on a serial line: socat's pseudo-terminal pair, curve on one end
    (`port`), the board's end kept open for writing; unplugged, both go."""

    def __init__(self, scratch):
        self.port, end = os.path.join(scratch, "tty"), os.path.join(scratch, "board")
        self.socat = subprocess.Popen(["socat", "-d", "-d", f"pty,raw,echo=0,link={self.port}",
                                       f"pty,raw,echo=0,link={end}"], stderr=subprocess.DEVNULL)
        need("socat makes the pair", poll(lambda: os.path.exists(self.port) and os.path.exists(end), timeout=10))
        self.fd = os.open(end, os.O_WRONLY | os.O_NOCTTY)

    def send(self, text):
        os.write(self.fd, text.encode())

    def unplug(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
        if self.socat.poll() is None:
            self.socat.terminate()
            self.socat.wait()


def serial_port(programs, binary, scratch):
    if shutil.which("socat") is None:
        print("skipped: no socat")
        return
    board = Board(scratch)
    try:
        p = Program(binary, scratch, ["--baud", "9600", board.port])
        programs.append(p)
        board.send("1\n2\n3")
        p.wait_description("lines from the port as they come", r"^Line chart, 2 points, last value 2,")
        board.unplug()
        gone = f"curve: {board.port}: disconnected; waiting for it to come back"
        check(f"unplugged, standard error says so once ({p.stderr()!r})",
              poll(lambda: gone in p.stderr(), timeout=10) is not None)
        check(f"and the chart ({p.chart.name!r})",
              poll(lambda: "disconnected" in (p.chart.name or ""), timeout=10) is not None)
        p.wait_description("the curve stays", r"^Line chart, 2 points, last value 2,")
        board = Board(scratch)
        back = f"curve: {board.port}: connected again"
        check(f"plugged in again, it is read again ({p.stderr()!r})",
              poll(lambda: back in p.stderr(), timeout=10) is not None)
        check(f"and the chart's note goes ({p.chart.name!r})",
              poll(lambda: "disconnected" not in (p.chart.name or ""), timeout=10) is not None)
        board.send("4\n")
        p.wait_description("the cut line dropped, the new one read", r"^Line chart, 3 points, last value 4,")
        run_action(p.chart, "Release the port")
        check(f"released from the chart's menu ({p.chart.name!r})",
              poll(lambda: "released" in (p.chart.name or ""), timeout=10) is not None)
        device = os.path.realpath(board.port)
        check(f"and the port closed, free for an uploader ({device})",
              poll(lambda: device not in p.open_files() or None, timeout=10) is not None)
        run_action(p.chart, "Reconnect")
        check(f"taken back ({p.stderr()!r})", poll(lambda: p.stderr().count(back) == 2, timeout=10) is not None)
        board.send("6\n")
        check(f"open again ({device})", poll(lambda: device in p.open_files() or None, timeout=10) is not None)
        p.wait_description("read again after Reconnect", r"^Line chart, 4 points, last value 6,")
        check(f"disconnected said once ({p.stderr()!r})", p.stderr().count(gone) == 1)
        p.close("reading a serial port")
    finally:
        board.unplug()


def mqtt_topics(programs, binary, scratch):
    broker, publish = shutil.which("mosquitto", path="/usr/sbin:" + os.environ["PATH"]), shutil.which("mosquitto_pub")
    if not broker or not publish:
        print("-- skipped: needs mosquitto and mosquitto_pub", flush=True)
        return
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    conf = os.path.join(scratch, "broker.conf")
    with open(conf, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\nlog_dest none\n")
    server = subprocess.Popen([broker, "-c", conf])
    try:
        need("the broker listens", poll(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, timeout=10)
             or None)

        def pub(topic, payload, *flags):
            subprocess.run([publish, "-p", str(port), "-t", topic, "-m", payload, *flags], check=True, timeout=20)

        # Retained: the broker hands them over when curve subscribes, whenever that is.
        pub("lab/t1", "temp:21.5,hum:40", "-r")
        pub("lab/t2", "7", "-r")
        pub("other/t3", "99", "-r")
        address = f"mqtt://127.0.0.1:{port}/lab/#"
        p = Program(binary, scratch, [address])
        programs.append(p)
        p.wait_description("two topics under lab/#, one of two labelled fields: three curves named after them",
                           r"^Line chart, 3 curves; (?=.*lab/t1/temp: )(?=.*lab/t1/hum: )(?=.*lab/t2: )")
        need("the legend names lab/t2", legend_entry(p, "lab/t2"))
        pub("lab/t2", "8")
        p.wait_description("a live message on lab/t2 is its next point", r"lab/t2: [^;]*last value 8;")
        check(f"other/t3 is not subscribed to ({p.description()!r})", "other/t3" not in p.description())
        check(f"connected, said on standard error ({p.stderr()!r})", f"curve: {address}: connected\n" in p.stderr())
        p.close("subscribed to an MQTT broker")
    finally:
        server.terminate()
        server.wait(timeout=20)


def mqtt_wrong_password(programs, binary, scratch):
    broker = shutil.which("mosquitto", path="/usr/sbin:" + os.environ["PATH"])
    passwd = shutil.which("mosquitto_passwd", path="/usr/bin:" + os.environ["PATH"])
    if not broker or not passwd:
        print("-- skipped: needs mosquitto and mosquitto_passwd", flush=True)
        return
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    passwords, conf = os.path.join(scratch, "passwords"), os.path.join(scratch, "broker-passwords.conf")
    subprocess.run([passwd, "-c", "-b", passwords, "me", "s3cret"], check=True, timeout=20)
    with open(conf, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous false\npassword_file {passwords}\nlog_dest none\n")
    server = subprocess.Popen([broker, "-c", conf])
    try:
        need("the broker listens", poll(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, timeout=10)
             or None)
        address = f"mqtt://me@127.0.0.1:{port}/#"
        p = Program(binary, scratch, [address], env=dict(os.environ, CURVE_MQTT_PASSWORD="wrong"))
        programs.append(p)
        refused = rf"{re.escape(address)}: broker refused us \([^)]+\); trying again"
        p.wait_description("a wrong password: the broker's reason reaches the chart's description", rf"; {refused}$")
        check(f"its window's chart is named with it too ({p.chart.name!r})", re.search(refused, p.chart.name or ""))
        check(f"said once on standard error, the password nowhere ({p.stderr()!r})",
              re.fullmatch(rf"curve: {refused}\n", p.stderr()) and "wrong" not in p.stderr())
        p.close("refused by the broker")
    finally:
        server.terminate()
        server.wait(timeout=20)


def keeps_the_newest(programs, binary, scratch):
    seq = subprocess.Popen(["seq", "1", "200000"], stdout=subprocess.PIPE)
    p = Program(binary, scratch, ["--keep", "1000", "-"], stdin=seq.stdout)
    programs.append(p)
    seq.stdout.close()
    p.wait_description("--keep 1000 on 200000 values: the newest 1000, from the X they had",
                       r"^Line chart, 1000 points from x 199000, last value 200000, vertical axis from 199001 to 200000$")
    csv = os.path.join(scratch, "kept.csv")
    save_data(p, csv)
    with open(csv) as f:
        lines = f.read().splitlines()
    check(f"Save data starts at the first X kept ({lines[:2]}, {len(lines)} lines)",
          lines[:2] == ["x,y", "199000,199001"] and len(lines) == 1001)
    p.close("keeping the newest")


ISO = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{1,9})?Z"


def arrival_times(programs, binary, scratch):
    # A value every 200 ms; X is when each came.
    # exec: killing the producer ends the wait too, and nothing is left holding the test's stderr.
    producer = subprocess.Popen(["sh", "-c", "for i in 1 2 3 4 5 6 7 8 9 10; do echo $i; sleep 0.2; done; exec sleep 600"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    started = time.time()
    p = Program(binary, scratch, ["--time", "--last", "1min", "-"], stdin=producer.stdout)
    programs.append(p)
    producer.stdout.close()
    try:
        p.wait_description("--time: the last value told with its arrival time, to the second and below",
                           rf"^Line chart, 10 points, last value 10 at {ISO},")
        m = re.search(rf"last value 10 at ({ISO})", p.description())
        if m:
            stamp = time.mktime(time.strptime(m.group(1)[:19], "%Y-%m-%dT%H:%M:%S")) - time.timezone
            check(f"the arrival time is when it came ({m.group(1)}, started {started:.1f})",
                  started - 1 <= stamp <= time.time() + 1)
        shown = p.description()
        csv = os.path.join(scratch, "timed.csv")
        save_data(p, csv)
        with open(csv) as f:
            lines = f.read().splitlines()
        check(f"Save data writes a time column in ISO 8601 UTC ({lines[:2]})",
              lines[0] == "time,y" and re.fullmatch(rf"{ISO},1", lines[1]) is not None and len(lines) == 11)
        p.close("with arrival times", within=5)
    finally:
        producer.kill()
        producer.wait()

    again = Program(binary, scratch, [csv])
    programs.append(again)
    again.wait_description("the saved times read back give the same description", "^" + re.escape(shown) + "$")
    again.close("the saved times")


if __name__ == "__main__":
    binary, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)  # a file left from before would ask to be overwritten
    os.makedirs(scratch)
    only = set(sys.argv[3:])
    cases = [
        ("a pipe of 100000 values", pipe_of_seq),
        ("closing while 10^7 values stream in", closes_mid_stream),
        ("values arriving over time", values_arrive_as_written),
        ("a file that grows and is truncated", follows_a_file),
        ("Start/Stop while values arrive", stop_burst_start),
        ("copy and save", keeps_what_it_shows),
        ("a long curve growing value by value", long_curve_growing_shows_it_all),
        ("the feed under the file dialog", feed_runs_under_the_dialog),
        ("several named curves", several_named_curves),
        ("the readout under the pointer and the keys", readout_under_the_pointer),
        ("--stats: the statistics line", statistics_line),
        ("--log-y: a logarithmic vertical axis", logarithmic_axis),
        ("the chart fills the window, maximised too", fills_the_window),
        ("a bad field among good ones", a_bad_field_keeps_the_others),
        ("yes 1: a flood", under_a_flood),
        ("the memory limit", memory_limit),
        ("--keep: the newest only", keeps_the_newest),
        ("--time: arrival times as X, saved and read back", arrival_times),
        ("datagrams on a UDP port", datagrams),
        ("TCP: listening for clients, and connecting to a server that comes and goes", tcp_streams),
        ("a serial port unplugged, plugged in, released", serial_port),
        ("topics of an MQTT broker", mqtt_topics),
        ("an MQTT broker refusing the password", mqtt_wrong_password),
    ]
    unknown = only - {case.__name__ for _, case in cases} - {"command_line"}
    if unknown:
        sys.exit(f"no such case: {', '.join(sorted(unknown))}")
    if not only or "command_line" in only:
        command_line(binary, scratch)
    for name, case in cases:
        if not only or case.__name__ in only:
            run_case(name, case, binary, scratch)
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)

"""The real program driven over AT-SPI, as a screen reader does it.

Finds the window by its name, types into the entry box through EditableText,
presses buttons through Action, reads the curve's size from the chart's
description and the notice from the message box, and closes the program.
Run by atspi_e2e.sh inside its own X server and D-Bus session.
Usage: atspi_test.py <curve binary>
"""
import re
import subprocess
import sys
import time

import pyatspi

failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Abort(Exception):
    """A step the rest depends on failed."""


def poll(probe, timeout=10.0):
    """Calls probe() until it returns something truthy, or None at the deadline.
    The tree fills in and changes asynchronously, so every look is a poll."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # the object went away or is not exported yet
            value = None
        if value or time.monotonic() > deadline:
            return value or None
        time.sleep(0.1)


def need(what, value):
    """A check the following steps cannot do without."""
    if not check(what, value is not None):
        raise Abort("cannot go on")
    return value


def children(acc):
    return [c for c in acc if c is not None]


def find(root, pred):
    return pyatspi.findDescendant(root, lambda a: a is not None and pred(a))


def named(role, name):
    return lambda a: a.getRole() == role and a.name == name


def press(acc):
    """Runs the accessible's "Press" action, as a screen reader's activate key does."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Abort(f"'{acc.name}' has no Press action (has {names})")
    action.doAction(names.index("Press"))


POINTS = re.compile(r"(\d+) points?\b")  # "1 point" too


def point_count(chart):
    chart.clearCache()
    m = POINTS.search(chart.description or "")
    return int(m.group(1)) if m else None


def samples(n):
    """The first n values a fresh, never seeded generator gives the curve:
    state = state * 134775813 + 1 (mod 2^32), value = 100 + state * 50 / 2^32."""
    state, out = 0, []
    for _ in range(n):
        state = (state * 134775813 + 1) % 2**32
        out.append(100 + (state * 50 >> 32))
    return out


def run(binary):
    proc = subprocess.Popen([binary])
    try:
        drive(proc)
    except Abort:
        pass  # the failed step has been reported
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def settled_count(chart, timeout=30.0):
    """The point count once it has stayed put for longer than a tick (1 s),
    polled: a count that moves restarts the wait, up to the deadline."""
    deadline = time.monotonic() + timeout
    count, since = point_count(chart), time.monotonic()
    while time.monotonic() < deadline:
        again = point_count(chart)
        if again != count:
            count, since = again, time.monotonic()
        elif time.monotonic() - since > 1.5:
            return count
        time.sleep(0.1)
    return None


def drive(proc):
    desktop = pyatspi.Registry.getDesktop(0)
    app = need("the program is on the accessibility bus",
               poll(lambda: next(a for a in children(desktop) if a.get_process_id() == proc.pid), timeout=30))
    window = need("it has a window named 曲线", poll(lambda: next(w for w in children(app) if w.name == "曲线")))
    check(f"the window is a frame (got {window.getRoleName()})", window.getRole() == pyatspi.ROLE_FRAME)

    entry = need("the window has an entry box (role text)",
                 poll(lambda: find(window, lambda a: a.getRole() == pyatspi.ROLE_TEXT)))
    check(f"the entry box has an accessible name ({entry.name!r})", bool(entry.name))
    buttons = {}
    for caption in ("BtnInput", "Start/Stop", "关闭"):
        buttons[caption] = need(f"a push button named {caption}", find(window, named(pyatspi.ROLE_PUSH_BUTTON, caption)))

    chart = find(window, lambda a: POINTS.search(a.description or ""))
    check("the chart's description tells how many points the curve holds"
          + (f" ({chart.description!r})" if chart else ""), chart is not None)

    # A fresh process draws from the unseeded generator: whatever the count,
    # the last point is the sample of that index.
    if chart:
        chart.clearCache()
        text = chart.description or ""
        count, last = POINTS.search(text), re.search(r"last value (-?[\d.e+]+)", text)
        expected = samples(int(count.group(1)))[-1] if count and int(count.group(1)) > 0 else None
        check(f"the curve holds the unseeded generator's samples ({text!r}, expected last value {expected})",
              last is not None and expected is not None and float(last.group(1)) == expected)

    # Stop the feed so that from here on only BtnInput changes the curve.
    press(buttons["Start/Stop"])
    before = None
    if chart:
        before = need("the feed stops: the count settles", settled_count(chart))

    # A number through EditableText, as a screen reader's typing or pasting does.
    entry.queryEditableText().setTextContents("42")
    check("the entry box holds 42", entry.queryText().getText(0, -1) == "42")
    press(buttons["BtnInput"])
    if chart:
        grown = poll(lambda: point_count(chart) != before, timeout=20)
        # The description is worked out when asked, and one press adds what it
        # adds within its handler: a second, wrong point would show already.
        after = point_count(chart)
        check(f"BtnInput adds one point ({before} -> {after})", grown and after == before + 1)
        last = re.search(r"last value (-?[\d.e+]+)", chart.description or "")
        check(f"the point added is 42 ({chart.description!r})", last is not None and last.group(1) == "42")
    check("the entry box still holds 42 afterwards", poll(lambda: entry.queryText().getText(0, -1) == "42", 1))

    # An empty box: a notice the screen reader can read and dismiss.
    entry.queryEditableText().setTextContents("")
    check("the entry box is empty", entry.queryText().characterCount == 0)
    known = set(children(app))
    press(buttons["BtnInput"])
    box = need("a notice box opens", poll(lambda: next(w for w in children(app) if w not in known)))
    label = poll(lambda: find(box, lambda a: a.getRole() == pyatspi.ROLE_LABEL and a.name))
    check(f"the notice ({box.getRoleName()} {box.name!r}) reads 'no data input' (got {label and label.name!r})",
          label is not None and label.name == "no data input")
    ok = need("the notice has an OK button", find(box, named(pyatspi.ROLE_PUSH_BUTTON, "OK")))
    press(ok)
    check("OK closes the notice", poll(lambda: all(w in known for w in children(app)), timeout=5))
    if chart:
        check(f"the empty box added nothing (still {before + 1})", point_count(chart) == before + 1)

    press(buttons["关闭"])
    try:
        code = proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        code = "still running"
    check(f"关闭 ends the program with exit code 0 (got {code})", code == 0)


if __name__ == "__main__":
    run(sys.argv[1])
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)

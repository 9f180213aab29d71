#!/usr/bin/python3
"""Thousands of menu openings over the session bus (what every tray host sends) leave the
program's footprint flat, and the program ends without a leak report. Run on an ASan build
with G_SLICE=always-malloc, LeakSanitizer names any reply that is never released; on any
build the resident anonymous memory must not grow. Argument 1: the binary."""

import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import tray_host  # noqa: E402
from tray_host import App, GLib, MENU, Watcher, check, failures, wait_for  # noqa: E402
from xsession import XServer  # noqa: E402

WARM_UP = 300
ROUNDS = 2000
# A leaked reply costs about 16 KB, so a leak would add tens of MB over the rounds.
ALLOWED_GROWTH_KB = 4096


def rss_anon_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


def open_menu(app):
    app.call("/MenuBar", MENU, "AboutToShow", "(i)", (0,), "(b)")
    app.call("/MenuBar", MENU, "GetLayout", "(iias)", (0, -1, []), "(u(ia{sv}av))")
    app.call("/MenuBar", MENU, "Event", "(isvu)", (0, "opened", GLib.Variant("i", 0), 0))
    # Hosts that refresh one entry at a time (every value leaked here is a few hundred bytes,
    # which only LeakSanitizer sees).
    app.call("/MenuBar", MENU, "GetGroupProperties", "(aias)", ([3, 4, 5], []),
             "(a(ia{sv}))")
    for item, name in ((3, "label"), (4, "toggle-state"), (0, "children-display")):
        app.call("/MenuBar", MENU, "GetProperty", "(is)", (item, name), "(v)")


def main():
    tray_host.run_on_private_bus()
    config = tempfile.mkdtemp(prefix="lm-footprint-")
    server = XServer()
    os.environ["DISPLAY"] = server.display
    watcher = Watcher()
    # The sanitizer's quarantine of freed blocks would read as growth.
    app = App(config, {"G_SLICE": "always-malloc",
                       "ASAN_OPTIONS": "detect_leaks=1:quarantine_size_mb=1"})
    try:
        if not check(wait_for(lambda: watcher.registered, 20), "the item never registered"):
            return
        for _ in range(WARM_UP):
            open_menu(app)
        before = rss_anon_kb(app.proc.pid)
        for _ in range(ROUNDS):
            open_menu(app)
        after = rss_anon_kb(app.proc.pid)
        print("RssAnon before %d KB, after %d rounds %d KB" % (before, ROUNDS, after), flush=True)
        check(after - before <= ALLOWED_GROWTH_KB,
              "%d menu openings grew RssAnon by %d KB" % (ROUNDS, after - before))
        app.click(9)
        try:
            rc = app.proc.wait(60)
        except Exception:
            rc = None
        err = app.proc.stderr.read()
        check(rc == 0, "Beenden: exit status %r" % rc)
        check("LeakSanitizer" not in err, "leak report:\n" + err[-6000:])
    finally:
        app.stop()
        watcher.stop()
        server.stop()
    if failures:
        sys.exit(1)
    print("menu footprint: flat")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A session bus without a tray host: one warning on standard error, and the icon still comes
once a host starts; a host that restarts later is no reason for another line."""

import os
import select
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import tray_host  # noqa: E402
from tray_host import App, Watcher, check, failures, wait_for  # noqa: E402
from xsession import XServer  # noqa: E402

NO_HOST = ("ledgemeter: kein Tray-Host auf dem Sitzungsbus (StatusNotifierWatcher): das Symbol "
           "erscheint, sobald einer startet\n")


def first_line(app, timeout=20.0):
    ready, _, _ = select.select([app.proc.stderr], [], [], timeout)
    return app.proc.stderr.readline() if ready else ""


def main():
    tray_host.run_on_private_bus()
    server = XServer()
    os.environ["DISPLAY"] = server.display
    app = App(tempfile.mkdtemp(prefix="lm-tray-warnings-"), {"NO_AT_BRIDGE": "1"})
    watcher = None
    try:
        line = first_line(app)
        check(line == NO_HOST, "without a tray host the program said %r" % line)
        watcher = Watcher()
        check(wait_for(lambda: watcher.registered, 10), "no registration with a late host")
        watcher.stop()
        watcher = Watcher()
        check(wait_for(lambda: watcher.registered, 10), "no registration with the restarted host")
        app.proc.terminate()
        try:
            rc = app.proc.wait(10)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, "exit status %r after SIGTERM" % rc)
        rest = app.proc.stderr.read()
        check(rest == "", "after the first line: %r" % rest)
    finally:
        app.stop()
        if watcher:
            watcher.stop()
        server.stop()
    if failures:
        sys.exit(1)
    print("tray warnings: all checks passed")


if __name__ == "__main__":
    main()

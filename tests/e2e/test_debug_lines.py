"""Why the tray icon or the transparency is missing: said with G_MESSAGES_DEBUG=ledgemeter;
without it only the warning the user must see (no tray icon) is on standard error."""

import sys
import tempfile

from xsession import Program, XServer, check, main, wait_for

# Xvfb runs no compositing manager, and the session below has no bus.
EXPECTED = ("no session bus", "no compositing manager")
NO_TRAY = "ledgemeter: kein D-Bus-Sitzungsbus: kein Symbol in der Leiste\n"


def run(binary, x, debug):
    runtime = tempfile.mkdtemp(prefix="lm-e2e-runtime-")
    with Program(binary, x, LEDGEMETER_NOTCH="200x32", G_MESSAGES_DEBUG=debug,
                 DBUS_SESSION_BUS_ADDRESS="", XDG_RUNTIME_DIR=runtime) as program:
        check(program.window(), "no panel window appeared")
        wait_for(lambda: NO_TRAY in program.stderr(), timeout=10)
        if debug:
            wait_for(lambda: all(e in program.stderr() for e in EXPECTED), timeout=10)
        status = program.terminate()
        check(status == 0, "status %d after SIGTERM" % status)
        return program.stderr()


def test(binary):
    with XServer() as x:
        quiet = run(binary, x, "")
        check(quiet == NO_TRAY, "stderr without the variable was %r" % quiet)

        told = run(binary, x, "ledgemeter")
        lines = [l for l in told.splitlines() if "ledgemeter-DEBUG" in l]
        for expected in EXPECTED:
            said = [l for l in lines if expected in l]
            check(len(said) == 1, "%r said %d times in %r" % (expected, len(said), told))
        check(told.count(NO_TRAY) == 1, "the missing tray was not warned once: %r" % told)


if __name__ == "__main__":
    sys.exit(main(test))

"""Why the tray icon or the transparency is missing: said with G_MESSAGES_DEBUG=ledgemeter,
and nothing at all on standard error without it."""

import sys
import tempfile

from xsession import Program, XServer, check, main, wait_for

# Xvfb runs no compositing manager, and the session below has no bus.
EXPECTED = ("no session bus", "no compositing manager")


def run(binary, x, debug):
    runtime = tempfile.mkdtemp(prefix="lm-e2e-runtime-")
    with Program(binary, x, LEDGEMETER_NOTCH="200x32", G_MESSAGES_DEBUG=debug,
                 DBUS_SESSION_BUS_ADDRESS="", XDG_RUNTIME_DIR=runtime) as program:
        check(program.window(), "no panel window appeared")
        if debug:
            wait_for(lambda: all(e in program.stderr() for e in EXPECTED), timeout=10)
        status = program.terminate()
        check(status == 0, "status %d after SIGTERM" % status)
        return program.stderr()


def test(binary):
    with XServer() as x:
        quiet = run(binary, x, "")
        check(quiet == "", "stderr without the variable was %r" % quiet)

        told = run(binary, x, "ledgemeter")
        lines = [l for l in told.splitlines() if "ledgemeter-DEBUG" in l]
        for expected in EXPECTED:
            said = [l for l in lines if expected in l]
            check(len(said) == 1, "%r said %d times in %r" % (expected, len(said), told))


if __name__ == "__main__":
    sys.exit(main(test))

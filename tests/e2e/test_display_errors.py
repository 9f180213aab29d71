"""No display, and a display that goes away: one line on standard error, status 1 (beside the
warning that the session, which has no bus, shows no tray icon)."""

import os
import subprocess
import sys
import tempfile

from xsession import Failure, Program, XServer, check, main

NO_TRAY = "ledgemeter: kein D-Bus-Sitzungsbus: kein Symbol in der Leiste"


def test(binary):
    home = tempfile.mkdtemp(prefix="lm-e2e-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("LEDGEMETER_")}
    env.update(HOME=home, XDG_CONFIG_HOME=home, LEDGEMETER_NOTCH="200x32")
    for display in (None, ":999"):
        run_env = dict(env)
        run_env.pop("DISPLAY", None)
        if display:
            run_env["DISPLAY"] = display
        result = subprocess.run([binary], env=run_env, capture_output=True, text=True,
                                timeout=30)
        check(result.returncode == 1, "status %d without a display" % result.returncode)
        lines = result.stderr.splitlines()
        check(len(lines) == 1 and "X-Display" in lines[0], "stderr was %r" % result.stderr)

    x = XServer()
    with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
        check(program.window(), "no panel window appeared")
        x.stop()
        try:
            status = program.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("still running after the display went away")
        check(status == 1, "status %d after the display went away" % status)
        lines = [l for l in program.stderr().splitlines() if l != NO_TRAY]
        check(len(lines) == 1 and "X-Display" in lines[0], "stderr was %r" % program.stderr())


if __name__ == "__main__":
    sys.exit(main(test))

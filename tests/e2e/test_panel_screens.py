"""The first start with an empty configuration hangs the HUD from a virtual 200 x 32 notch at
the top centre, and hovering it opens the HUD; `--set-notch none` takes the panel down in the
running instance and keeps it down at the next start; a malformed or refused notch counts as
not given and is said; a monitor too small for the HUD takes the panel down (said once) and
one that fits puts it up again."""

import os
import signal
import subprocess
import sys
import time

from xsession import Program, XServer, check, main, wait_for

COLLAPSED = (537, -3, 206, 38, True)
EXPANDED = (360, 0, 560, 124, True)
UNFIT = "passt nicht auf den Bildschirm"


def never_mapped(x, program, settle=1.0):
    window = program.window(timeout=5.0)
    time.sleep(settle)
    check(program.process.poll() is None,
          "the program ended (status %s) without a notch: %r"
          % (program.process.poll(), program.stderr()))
    if window:
        check(not program.geometry(window)[4], "a panel is on screen without a notch")


def set_notch(binary, config, value):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LEDGEMETER_")}
    env["XDG_CONFIG_HOME"] = config
    return subprocess.run([binary, "--set-notch", value], env=env, capture_output=True,
                          text=True, timeout=20)


def first_start(binary, x):
    # Program gives the run an empty configuration folder and no LEDGEMETER_ variable.
    with Program(binary, x) as program:
        config = os.path.join(program.home, "config")
        check(not os.path.exists(os.path.join(config, "ledgemeter", "settings.ini")),
              "the first start found a settings file")
        window = program.window()
        check(window, "no panel window at the first start")
        program.wait_geometry(window, COLLAPSED)
        x.run("xdotool", "mousemove", "640", "10")
        program.wait_geometry(window, EXPANDED)
        x.run("xdotool", "mousemove", "640", "500")
        program.wait_geometry(window, COLLAPSED)

        result = set_notch(binary, config, "none")
        check(result.returncode == 0 and "kein HUD" in result.stdout,
              "--set-notch none: %r" % (result,))
        check(wait_for(lambda: not program.geometry(window)[4]),
              "the panel stayed after --set-notch none")
        status = program.terminate(signal.SIGINT)
        check(status == 0, "exit status %d after SIGINT" % status)

        # The next start keeps to it.
        with Program(binary, x, XDG_CONFIG_HOME=config) as again:
            never_mapped(x, again)
            check(again.terminate(signal.SIGINT) == 0, "bad exit status after SIGINT")


def test(binary):
    with XServer() as x:
        first_start(binary, x)

        with Program(binary, x, LEDGEMETER_NOTCH="none") as program:
            never_mapped(x, program)
            check(program.terminate(signal.SIGINT) == 0, "bad exit status after SIGINT")

        # Not given: the virtual notch, and one line says why the value was passed over.
        for notch in ("200x0", "200 x 32", "wide", "2000x32", "200x799"):
            with Program(binary, x, LEDGEMETER_NOTCH=notch) as program:
                window = program.window()
                check(window, "no panel with LEDGEMETER_NOTCH=%r" % notch)
                program.wait_geometry(window, COLLAPSED)
                said = "LEDGEMETER_NOTCH=%s nicht beachtet" % notch
                check(wait_for(lambda: said in program.stderr()),
                      "nothing said about %r: %r" % (notch, program.stderr()))
                status = program.terminate(signal.SIGINT)
                check(status == 0, "exit status %d after SIGINT" % status)
                check(program.stderr().count("nicht beachtet") == 1, "stderr: %r" % program.stderr())

        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)

            # A primary monitor narrower than the HUD: no HUD hanging off it, and why is
            # said once, also when the monitor comes and goes again.
            for _ in range(2):
                x.run("xrandr", "--setmonitor", "narrow", "150/40x800/200+0+0", "screen")
                check(wait_for(lambda: not program.geometry(window)[4]),
                      "the panel stayed on a monitor too small for it")
                x.run("xrandr", "--delmonitor", "narrow")
                program.wait_geometry(window, COLLAPSED)
            check(program.stderr().count(UNFIT) == 1,
                  "the small monitor was not said once: %r" % program.stderr())

            # A wider monitor moves the notch, and the panel with it.
            x.run("xrandr", "--setmonitor", "wide", "1600/400x800/200+0+0", "screen")
            program.wait_geometry(window, (697, -3, 206, 38, True))
            x.run("xrandr", "--delmonitor", "wide")
            program.wait_geometry(window, COLLAPSED)

            status = program.terminate(signal.SIGINT)
            check(status == 0, "exit status %d after SIGINT" % status)


if __name__ == "__main__":
    sys.exit(main(test))

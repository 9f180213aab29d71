"""No panel without a notch (absent or malformed), and a monitor change that loses the
notch takes the panel down and one that brings it back puts it up again."""

import signal
import sys
import time

from xsession import Program, XServer, check, main, wait_for

COLLAPSED = (537, -3, 206, 38, True)


def never_mapped(x, program, settle=1.0):
    window = program.window(timeout=5.0)
    time.sleep(settle)
    check(program.process.poll() is None,
          "the program ended (status %s) without a notch: %r"
          % (program.process.poll(), program.stderr()))
    if window:
        check(not program.geometry(window)[4], "a panel is on screen without a notch")


def test(binary):
    with XServer() as x:
        for notch in (None, "200x0", "200 x 32", "wide"):
            variables = {} if notch is None else {"LEDGEMETER_NOTCH": notch}
            with Program(binary, x, **variables) as program:
                never_mapped(x, program)
                status = program.terminate(signal.SIGINT)
                check(status == 0, "exit status %d after SIGINT" % status)

        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)

            # A primary monitor narrower than the camera housing has no strips: no notch.
            x.run("xrandr", "--setmonitor", "narrow", "150/40x800/200+0+0", "screen")
            check(wait_for(lambda: not program.geometry(window)[4]),
                  "the panel stayed on screen without a notch")

            x.run("xrandr", "--delmonitor", "narrow")
            program.wait_geometry(window, COLLAPSED)

            # A wider monitor moves the notch, and the panel with it.
            x.run("xrandr", "--setmonitor", "wide", "1600/400x800/200+0+0", "screen")
            program.wait_geometry(window, (697, -3, 206, 38, True))
            x.run("xrandr", "--delmonitor", "wide")
            program.wait_geometry(window, COLLAPSED)

            status = program.terminate(signal.SIGINT)
            check(status == 0, "exit status %d after SIGINT" % status)


if __name__ == "__main__":
    sys.exit(main(test))

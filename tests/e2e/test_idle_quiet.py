"""With the HUD collapsed and the readout off the program must not wake up on its own:
no sampling, no animation timer, no polling. Once every thread waits without a deadline,
counts every thread's voluntary context switches over 10 seconds (at most 1: a timer of its
own, even one every few seconds, shows as more)."""

import sys
import time

from threadwaits import wait_idle
from xsession import Program, XServer, check, main, voluntary_switches

COLLAPSED = (537, -3, 206, 38, True)
WINDOW_SECONDS = 10
MAX_SWITCHES = 1


def test(binary):
    with XServer() as x, Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, COLLAPSED)
        # One hover round first, so that a timer left behind by the animations or by
        # sampling would show up below.
        x.run("xdotool", "mousemove", "640", "10")
        program.wait_geometry(window, (360, 0, 560, 124, True))
        x.run("xdotool", "mousemove", "640", "500")
        program.wait_geometry(window, COLLAPSED)
        # The animation and the sampling end after the collapse; the program is idle once no
        # thread waits for a deadline any more. A timer that keeps running never gets there.
        pid = program.process.pid
        busy = wait_idle(pid)
        check(not busy, "not idle after the collapse: %s" % ", ".join(busy))

        before = voluntary_switches(pid)
        time.sleep(WINDOW_SECONDS)
        after = voluntary_switches(pid)
        print("voluntary context switches over %d s: %d" % (WINDOW_SECONDS, after - before))
        check(after - before <= MAX_SWITCHES,
              "%d voluntary context switches in %d s while idle" % (after - before,
                                                                    WINDOW_SECONDS))
        check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

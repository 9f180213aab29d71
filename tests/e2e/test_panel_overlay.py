"""The panel under a compositing manager whose overlay window takes the pointer over a top
bar, as GNOME Shell's does on X: no window can be raised above the overlay, so the notch
inside the bar is reached through a window of ours inside it. Hovering the notch there
opens the HUD and leaving closes it, whether the manager was there before the program or
came while it ran; the bar beside the notch stays the manager's."""

import sys
import time

from test_panel_uncomposited import COLLAPSED, EXPANDED
from xsession import Failure, Program, TestClient, XServer, check, main

BAR = 32


def expect(program, window, geometry, what, timeout=3.0):
    try:
        program.wait_geometry(window, geometry, timeout)
    except Failure as e:
        raise Failure("%s: %s" % (what, e))


def hover_round(x, program, window, what):
    x.run("xdotool", "mousemove", "640", "500")
    program.wait_geometry(window, COLLAPSED)
    # Straight into the bar, never through the strip of the panel below it.
    x.run("xdotool", "mousemove", "640", "10")
    expect(program, window, EXPANDED,
           "%s: hovering the notch inside the bar did not open the HUD" % what)
    # Along the bar over the open HUD's top corner, then down into its body: still open.
    x.run("xdotool", "mousemove", "380", "10")
    x.run("xdotool", "mousemove", "400", "80")
    x.run("xdotool", "mousemove", "640", "10")
    time.sleep(0.6)  # past the collapse delay and its animation
    check(program.geometry(window) == EXPANDED,
          "%s: the HUD closed while the pointer stayed on it" % what)
    # Beside the notch in the bar: outside the panel.
    x.run("xdotool", "mousemove", "100", "10")
    expect(program, window, COLLAPSED,
           "%s: the HUD stayed open after the pointer left it along the bar" % what)


def test(binary):
    with XServer() as x:
        with TestClient(binary, x, "overlay", BAR):
            with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
                window = program.window()
                check(window, "no panel window appeared")
                hover_round(x, program, window, "manager first")
                check(program.terminate() == 0, "bad exit status after SIGTERM")

        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)
            x.run("xdotool", "mousemove", "640", "500")
            with TestClient(binary, x, "overlay", BAR):
                hover_round(x, program, window, "manager after the program")
            # The manager gone, the notch is the panel's own again.
            x.run("xdotool", "mousemove", "640", "10")
            expect(program, window, EXPANDED, "the notch did not open the HUD after the manager ended")
            check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

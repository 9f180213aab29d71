"""The panel under a compositing manager whose overlay window takes the pointer over a top
bar, as GNOME Shell's does on X: no window can be raised above the overlay, so the notch
inside the bar is reached through a window of ours inside it. Hovering the notch there
opens the HUD and leaving closes it, whether the manager was there before the program,
came while it ran, or restarted and built its bar anew after it had taken the overlay;
the bar beside the notch stays the manager's. A manager without such an overlay gets no
window of ours inside another client's window that covers the notch."""

import re
import sys
import time

from test_panel_composited import Compositor
from test_panel_uncomposited import COLLAPSED, COVER, EXPANDED
from xsession import Failure, Program, TestClient, XServer, check, main, wait_for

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


def children(x, window):
    """The window's children, bottom first ("-root" for the root's)."""
    tree = x.run("xwininfo", "-children", *(["-root"] if window == "-root" else ["-id", window]))
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)][::-1]


def ordinary_window_over_the_notch(binary, x):
    compositor = Compositor(x)
    try:
        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)
            x.run("xdotool", "mousemove", "640", "500")
            with TestClient(binary, x, "window", 540, 0, 200, 40, COVER) as cover:
                other = int(cover.reply[0], 16)
                # The panel looks for an overlay while the window is above it, then comes
                # back on top.
                def on_top():
                    order = children(x, "-root")
                    return order.index(int(window)) > order.index(other)
                check(wait_for(on_top), "the panel did not come back above the window")
                check(children(x, hex(other)) == [],
                      "a window of ours went inside another client's window over the notch")
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        compositor.stop()


def test(binary):
    with XServer() as x:
        with TestClient(binary, x, "overlay", BAR) as manager:
            with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
                window = program.window()
                check(window, "no panel window appeared")
                hover_round(x, program, window, "manager first")

                # The manager restarts: the old one ends, a new one takes the overlay, and
                # only once we stood in inside the bare overlay builds its bar above ours.
                # The panel maps itself again twice once a manager comes, looking for the
                # overlay each time: the bar comes after both, so only the change inside
                # the overlay can bring the stand-in to it.
                manager.release()
                x.run("xdotool", "mousemove", "640", "500")
                with TestClient(binary, x, "overlay-late", BAR, window, 2) as restarted:
                    restarted.step("built no bar")
                    hover_round(x, program, window, "manager restarted")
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

    with XServer() as x:
        ordinary_window_over_the_notch(binary, x)


if __name__ == "__main__":
    sys.exit(main(test))

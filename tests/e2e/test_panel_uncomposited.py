"""The panel on an X server without a compositing manager: no black box over the notch,
rounded corners that show what lies below, hover still working through the invisible
collapsed panel, names for window lists, a pointer grab that ends elsewhere, and the HUD
kept on top of windows mapped after it."""

import sys
import time

from xsession import (Failure, Program, Screenshot, TestClient, XServer, check, main, rgb,
                      wait_for)

COLLAPSED = (537, -3, 206, 38, True)
EXPANDED = (360, 0, 560, 124, True)
ROOT = "3366cc"
COVER = "cc2222"
# Inside the collapsed notch; in the expanded HUD's two bottom corners, outside its rounded
# outline (radius 24), and just inside it; in the HUD's plain black top strip.
NOTCH_POINTS = [(540, 0), (640, 15), (740, 30)]
CORNERS = [(361, 122), (918, 122)]
INSIDE = [(400, 100), (880, 100)]
HUD_BLACK = [(420, 10), (500, 10), (580, 25)]


def near(pixel, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def wait_pixels(x, points, colour, what, timeout=5.0):
    """Waits until every point shows the colour; fails naming the first that does not."""
    seen = {}

    def all_match():
        shot = Screenshot(x)
        seen.update({p: shot.pixel(*p) for p in points})
        return all(near(seen[p], colour) for p in points)
    if not wait_for(all_match, timeout, interval=0.1):
        bad = [(p, seen[p]) for p in points if not near(seen[p], colour)]
        raise Failure("%s: pixels %s, expected %s" % (what, bad, colour))


def shared_segments(pid):
    """The shared memory segments the process made that still exist."""
    with open("/proc/sysvipc/shm") as f:
        next(f)
        return [fields[1] for fields in map(str.split, f) if int(fields[4]) == pid]


def test(binary):
    with XServer() as x:
        x.run("xsetroot", "-solid", "#" + ROOT)
        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)
            props = x.run("xprop", "-id", window, "WM_NAME", "WM_CLASS")
            check('WM_NAME(STRING) = "Ledge Meter"' in props, "names: %r" % props)
            check('WM_CLASS(STRING) = "ledgemeter", "Ledge Meter"' in props, "class: %r" % props)

            x.run("xdotool", "mousemove", "640", "500")
            wait_pixels(x, NOTCH_POINTS, rgb(ROOT), "the collapsed notch is not see-through")

            # The invisible panel still takes the pointer.
            x.run("xdotool", "mousemove", "640", "10")
            program.wait_geometry(window, EXPANDED)
            wait_pixels(x, CORNERS, rgb(ROOT), "the corners outside the outline")
            wait_pixels(x, INSIDE + HUD_BLACK, (0, 0, 0), "the HUD inside its outline")

            # Another client grabs the pointer over the HUD; the pointer moves away and the
            # grab ends: the HUD collapses as if there had been no grab.
            with TestClient(binary, x, "grab") as grab:
                time.sleep(0.3)
                x.run("xdotool", "mousemove", "640", "500")
                time.sleep(0.1)
                grab.release()
                program.wait_geometry(window, COLLAPSED, timeout=0.22 + 0.16 + 0.6)
            wait_pixels(x, NOTCH_POINTS, rgb(ROOT), "the notch after the grab")

            # A grab while the pointer rests on the HUD changes nothing.
            x.run("xdotool", "mousemove", "640", "10")
            program.wait_geometry(window, EXPANDED)
            with TestClient(binary, x, "grab"):
                time.sleep(0.6)
                check(program.geometry(window) == EXPANDED, "collapsed during a grab in place")
            time.sleep(0.5)
            check(program.geometry(window) == EXPANDED, "collapsed after a grab in place")

            # A window mapped over the shown HUD: the HUD comes back on top and repaints.
            with TestClient(binary, x, "window", 400, 0, 240, 60, COVER):
                wait_pixels(x, HUD_BLACK, (0, 0, 0), "the HUD under a later window")
                x.run("xdotool", "mousemove", "640", "500")
                program.wait_geometry(window, COLLAPSED)

            # Whole frames went to the server through shared memory; none of it stays
            # behind the program until the machine restarts.
            pid = program.process.pid
            check(program.terminate() == 0, "bad exit status after SIGTERM")
            check(wait_for(lambda: not shared_segments(pid)),
                  "shared memory segments left behind: %s" % shared_segments(pid))


if __name__ == "__main__":
    sys.exit(main(test))

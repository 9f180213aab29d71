"""The panel under a compositing manager (xcompmgr), and a compositing manager started and
stopped while the program runs: translucent while one runs, cut to its outline while none
does, never a black box; raised over a window that covers the notch when it is shown."""

import subprocess
import sys
import time

from test_panel_uncomposited import (COLLAPSED, CORNERS, EXPANDED, HUD_BLACK, INSIDE,
                                     NOTCH_POINTS, ROOT, wait_pixels)
from xsession import Program, Screenshot, TestClient, XServer, check, main, rgb

# Far from the panel: what the desktop shows there is what the notch must show.
BACKGROUND = (10, 500)


class Compositor:
    def __init__(self, server):
        self.process = subprocess.Popen(["xcompmgr"], env=server.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


def background(x):
    return Screenshot(x).pixel(*BACKGROUND)


def hover_round(x, program, window, desktop):
    x.run("xdotool", "mousemove", "640", "500")
    program.wait_geometry(window, COLLAPSED)
    wait_pixels(x, NOTCH_POINTS, desktop, "the collapsed notch")
    x.run("xdotool", "mousemove", "640", "10")
    program.wait_geometry(window, EXPANDED)
    wait_pixels(x, CORNERS, desktop, "the corners outside the outline")
    wait_pixels(x, INSIDE + HUD_BLACK, (0, 0, 0), "the HUD inside its outline")


def test(binary):
    with XServer() as x:
        x.run("xsetroot", "-solid", "#" + ROOT)
        compositor = Compositor(x)
        try:
            # xcompmgr paints its own desktop colour over the root's.
            time.sleep(0.5)
            with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
                window = program.window()
                check(window, "no panel window appeared")
                program.wait_geometry(window, COLLAPSED)
                desktop = background(x)
                check(desktop != rgb(ROOT), "xcompmgr is not painting the desktop")
                hover_round(x, program, window, desktop)

                # Stopped while the HUD is open; then started again while it is collapsed.
                compositor.stop()
                wait_pixels(x, [BACKGROUND], rgb(ROOT), "the root after xcompmgr stopped")
                wait_pixels(x, CORNERS, rgb(ROOT), "the corners without a compositor")
                hover_round(x, program, window, rgb(ROOT))
                x.run("xdotool", "mousemove", "640", "500")
                program.wait_geometry(window, COLLAPSED)
                compositor = Compositor(x)
                wait_pixels(x, [BACKGROUND], desktop, "the desktop after xcompmgr came back")
                wait_pixels(x, NOTCH_POINTS, desktop, "the notch after xcompmgr came back")
                hover_round(x, program, window, desktop)
                x.run("xdotool", "mousemove", "640", "500")
                program.wait_geometry(window, COLLAPSED)

                # A window beside the collapsed notch, where the HUD will be; the hot key
                # shows the HUD above it.
                with TestClient(binary, x, "window", 380, 0, 140, 30, "cc2222"):
                    x.run("xdotool", "key", "super+alt+n")
                    program.wait_geometry(window, EXPANDED)
                    wait_pixels(x, HUD_BLACK[:2], (0, 0, 0), "the HUD shown under a window")
                check(program.terminate() == 0, "bad exit status after SIGTERM")
        finally:
            compositor.stop()


if __name__ == "__main__":
    sys.exit(main(test))

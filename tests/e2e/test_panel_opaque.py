"""The panel on an X server without the Composite extension: no 32-bit visual, so the window
is opaque and cut to its outline, and nothing keeps its picture while another window covers
it. Windows mapped over it, before or after it is shown, end up below the open HUD, and what
they covered is drawn again."""

import sys

from test_panel_uncomposited import (COLLAPSED, CORNERS, COVER, EXPANDED, HUD_BLACK, INSIDE,
                                     NOTCH_POINTS, ROOT, wait_pixels)
from xsession import Program, TestClient, XServer, check, main, rgb

# Beside the collapsed notch, where the open HUD's top strip will be.
BESIDE = (380, 0, 140, 30)


def test(binary):
    with XServer(extra=["-extension", "Composite"]) as x:
        x.run("xsetroot", "-solid", "#" + ROOT)
        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)
            x.run("xdotool", "mousemove", "640", "500")
            wait_pixels(x, NOTCH_POINTS, rgb(ROOT), "the collapsed notch is not see-through")

            # Mapped while the panel is collapsed, so nothing of the panel lies under it yet:
            # showing the HUD has to raise it.
            with TestClient(binary, x, "window", *BESIDE, COVER):
                x.run("xdotool", "mousemove", "640", "10")
                program.wait_geometry(window, EXPANDED)
                wait_pixels(x, HUD_BLACK[:2], (0, 0, 0), "the HUD shown beside a window")
                wait_pixels(x, CORNERS, rgb(ROOT), "the corners outside the outline")
                wait_pixels(x, INSIDE, (0, 0, 0), "the HUD inside its outline")

            # Mapped over the open HUD: the HUD comes back on top and draws what was covered,
            # since the server kept no picture of it.
            with TestClient(binary, x, "window", 400, 0, 240, 60, COVER):
                wait_pixels(x, HUD_BLACK, (0, 0, 0), "the HUD under a later window")
            x.run("xdotool", "mousemove", "640", "500")
            program.wait_geometry(window, COLLAPSED)
            wait_pixels(x, NOTCH_POINTS, rgb(ROOT), "the notch after the HUD closed")
            check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

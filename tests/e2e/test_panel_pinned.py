"""LEDGEMETER_PIN=1 opens the HUD at once and keeps it open when the pointer leaves; the
screenshot (kept as e2e_pinned.png in the working directory) shows it. Without a 32-bit
visual (no Composite extension) the panel falls back to an opaque window and still draws;
without MIT-SHM every frame goes through the socket and the panel draws the same."""

import os
import subprocess
import sys
import time

from xsession import Program, XServer, check, main

EXPANDED = (360, 0, 560, 124, True)


def mean_brightness(image, geometry):
    out = subprocess.run(["convert", image, "-crop", geometry, "+repage", "-colorspace", "Gray",
                          "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out)


def bright_fraction(image, geometry):
    """Share of pixels in the area that are clearly lit (text, bars)."""
    out = subprocess.run(["convert", image, "-crop", geometry, "+repage", "-colorspace", "Gray",
                          "-threshold", "30%", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out)


def check_drawn(shot):
    hud = "560x124+360+0"
    lit = bright_fraction(shot, hud)
    # Captions, values and bars light a few percent of the panel; an empty or failed
    # drawing lights nothing, a wrongly placed one the wrong rows.
    check(0.01 < lit < 0.5, "HUD area lit fraction %.4f" % lit)
    # The column titles are drawn once with the panel, never again with the values: they
    # are missing where only the changes since the first frame reached the screen.
    titles = bright_fraction(shot, "560x12+360+40")
    check(titles > 0.01, "column titles lit fraction %.4f" % titles)
    top_rows = bright_fraction(shot, "560x32+360+0")
    check(top_rows < 0.001, "something drawn in the notch rows: %.4f" % top_rows)
    outside = mean_brightness(shot, "1280x600+0+200")
    check(outside == 0.0, "pixels outside the panel changed: %.4f" % outside)


def test(binary):
    with XServer(extra=["-extension", "Composite"]) as x, \
            Program(binary, x, LEDGEMETER_NOTCH="200x32", LEDGEMETER_PIN="1") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, EXPANDED)
        info = x.run("xwininfo", "-id", window)
        check("Depth: 24" in info, "expected the opaque fallback window")
        time.sleep(0.5)
        shot = os.path.abspath("e2e_pinned_opaque.png")
        x.run("import", "-window", "root", shot)
        check_drawn(shot)
        check(program.terminate() == 0, "bad exit status after SIGTERM")

    with XServer(extra=["-extension", "MIT-SHM"]) as x, \
            Program(binary, x, LEDGEMETER_NOTCH="200x32", LEDGEMETER_PIN="1") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, EXPANDED)
        time.sleep(0.5)
        shot = os.path.abspath("e2e_pinned_socket.png")
        x.run("import", "-window", "root", shot)
        check_drawn(shot)
        check(program.terminate() == 0, "bad exit status after SIGTERM")

    with XServer() as x, Program(binary, x, LEDGEMETER_NOTCH="200x32",
                                 LEDGEMETER_PIN="1") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, EXPANDED)

        # Pinned: leaving does not collapse it.
        x.run("xdotool", "mousemove", "640", "10")
        x.run("xdotool", "mousemove", "640", "500")
        time.sleep(1.5)  # longer than the collapse delay and animation together
        check(program.geometry(window) == EXPANDED, "the pinned HUD collapsed")

        shot = os.path.abspath("e2e_pinned.png")
        x.run("import", "-window", "root", shot)
        check_drawn(shot)

        status = program.terminate()
        check(status == 0, "exit status %d after SIGTERM" % status)


if __name__ == "__main__":
    sys.exit(main(test))

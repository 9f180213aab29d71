"""At Xft.dpi 192 a point is two pixels: the panel's frames are the same points as at 96
dpi, twice as many pixels, and the HUD is drawn at that scale."""

import os
import subprocess
import sys

from xsession import Program, XServer, check, main

# 1280 x 800 pixels are 640 x 400 points. Notch 200 x 32 points: collapsed (217, 365, 206,
# 38), expanded (40, 276, 560, 124) in points; doubled and flipped for X.
COLLAPSED = (434, -6, 412, 76, True)
EXPANDED = (80, 0, 1120, 248, True)


def lit_fraction(image, geometry):
    out = subprocess.run(["convert", image, "-crop", geometry, "+repage", "-colorspace", "Gray",
                          "-threshold", "30%", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out)


def test(binary):
    with XServer() as x:
        x.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
              "Xft.antialias:\t1\nXft.dpi:\t192\n")
        with Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
            window = program.window()
            check(window, "no panel window appeared")
            program.wait_geometry(window, COLLAPSED)
            x.run("xdotool", "mousemove", "640", "4")
            program.wait_geometry(window, EXPANDED)

            shot = os.path.abspath("e2e_scale2.png")
            x.run("import", "-window", "root", shot)
            # Drawn at twice the size: the content fills the whole doubled panel (a drawing
            # at scale 1 would light only its top-left quarter).
            lower_right = lit_fraction(shot, "560x124+640+124")
            check(lower_right > 0.005, "nothing drawn in the panel's lower right quarter")

            x.run("xdotool", "mousemove", "640", "700")
            program.wait_geometry(window, COLLAPSED)
            check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

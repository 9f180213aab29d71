"""The pinned HUD among other surfaces, natively under a headless sway with a bar along the
top: it lies over the bar, at the very top (the bar's reserved rows do not push it down), and
over a fullscreen window; at output scale 2 it is drawn anew at two pixels a point, sharp,
not its scale-1 image enlarged. Skips (exit 77) only when sway cannot start at all."""

import subprocess
import sys

from waylandsession import (CURSOR, HUD, ClickWindow, Sway, bright_fraction,
                            dark_fraction, main, shot)
from xsession import Program, check, wait_for

# A white bar, so that neither it nor the background can pass for the HUD's black.
BAR = "bar {\n    position top\n    colors {\n        background #ffffff\n    }\n}"
# The rows below the HUD, as deep as any bar: the background there, or the HUD pushed down.
BELOW_HUD = "560x40+360+124"
# At scale 2 the 1280 x 800 output is 640 x 400 points: the 560 x 124 HUD lies 40 points
# from the left, twice as many pixels.
HUD_AT_2 = "1120x248+80+0"


def gray(image, geometry):
    """The area's pixels as grey levels 0..255, row by row: (width, height, bytes)."""
    width, height = (int(v) for v in geometry.split("+")[0].split("x"))
    pixels = subprocess.run(["convert", image, "-crop", geometry, "+repage", "-colorspace",
                             "Gray", "-depth", "8", "gray:-"], capture_output=True,
                            check=True).stdout
    check(len(pixels) == width * height, "crop %s of %s is not whole" % (geometry, image))
    return width, height, pixels


def sharp_steps(image, geometry):
    """Steps of more than half the grey range between the two pixels of an aligned pair, in
    rows and in columns. An image enlarged from half the pixels has none: by repetition each
    pair is one pixel of the original, and by interpolation two neighbours differ by at most
    half of what two original pixels do. Text and edges drawn at the full scale have many."""
    width, height, pixels = gray(image, geometry)
    steps = 0
    for y in range(height):
        row = pixels[y * width:(y + 1) * width]
        steps += sum(1 for x in range(0, width - 1, 2) if abs(row[x] - row[x + 1]) > 128)
    for y in range(0, height - 1, 2):
        upper = pixels[y * width:(y + 1) * width]
        lower = pixels[(y + 1) * width:(y + 2) * width]
        steps += sum(1 for x in range(width) if abs(upper[x] - lower[x]) > 128)
    return steps


def hud_at_top(sway, name):
    """The HUD at the top centre, nothing of it below its place."""
    image = shot(sway, name)
    return (dark_fraction(image, HUD) > 0.9 and
            dark_fraction(image, BELOW_HUD) * 560 * 40 < CURSOR)


def check_over_bar(sway):
    check(wait_for(lambda: hud_at_top(sway, "over_bar"), timeout=15),
          "the pinned HUD is not at the top over the bar (pushed below it, or missing)")


def check_over_fullscreen(sway):
    window = ClickWindow(sway)
    try:
        check(wait_for(lambda: "below" in sway.window_titles(), timeout=15),
              "sway does not list the window: %s" % sway.window_titles())
        sway.msg('[title="^below$"] fullscreen enable')

        def shown():
            image = shot(sway, "over_fullscreen")
            # The window's light grey covers the bar and the background below the HUD.
            covered = bright_fraction(image, "1280x600+0+200", 0.7) > 0.99
            return covered and dark_fraction(image, HUD) > 0.9
        check(wait_for(shown, timeout=15), "a fullscreen window covers the pinned HUD")
    finally:
        window.close()
    check_over_bar(sway)


def check_scale(sway):
    sway.msg("output HEADLESS-1 scale 2")
    check(wait_for(lambda: dark_fraction(shot(sway, "scale2", "HEADLESS-1"), HUD_AT_2) > 0.9,
                   timeout=15), "the pinned HUD is not at the top centre at scale 2")
    # The surface drawn at scale 1 shows in the same place until the program has followed
    # the change: wait for the sharp one.
    steps = []

    def sharp():
        steps.append(sharp_steps(shot(sway, "scale2", "HEADLESS-1"), HUD_AT_2))
        return steps[-1] > 200
    check(wait_for(sharp, timeout=15),
          "the HUD at scale 2 stays an enlarged scale-1 image (%d sharp steps)" % steps[-1])
    print("sharp steps at scale 2: %d" % steps[-1])
    sway.msg("output HEADLESS-1 scale 1")
    check_over_bar(sway)


def test(binary):
    with Sway(config=BAR) as sway:
        # The bar is there before the program starts: it never sees the rows unreserved.
        check(wait_for(lambda: bright_fraction(shot(sway, "bar"), "800x8+400+4", 0.95) > 0.99,
                       timeout=15), "no white bar along the top")
        with Program(binary, sway, LEDGEMETER_NOTCH="200x32", LEDGEMETER_PIN="1") as program:
            check_over_bar(sway)
            check_over_fullscreen(sway)
            check_scale(sway)
            check(program.process.poll() is None, "the program ended: " + program.stderr())
            check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

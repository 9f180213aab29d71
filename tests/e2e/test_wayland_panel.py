"""The panel native under a headless sway, with no X server at all: at the first start, with
an empty configuration, the collapsed surface over the virtual 200 x 32 notch at the top
centre, invisible; hover expands and leaving collapses after 0.22 s; presses beside the panel
reach the window below; `--set-notch none` takes the panel down; the pinned HUD's pixels;
an output added and the first one removed moves the panel; no wake-ups while collapsed.
Skips (exit 77, which ctest reports as skipped) only when sway cannot start at all."""

import os
import subprocess
import sys
import time

from waylandsession import (CURSOR, HUD, ClickWindow, Sway, VirtualPointer,
                            bright_fraction, collapsed, dark_fraction, expanded, main, shot)
from xsession import Program, check, check_quiet, wait_for

def check_hover(sway, program):
    # Invisible while collapsed, but there: a pointer on the strip expands it, one beside the
    # strip (outside the collapsed frame, 537..743) does not.
    sway.pointer(640, 500)
    time.sleep(1.0)
    check(collapsed(sway), "the collapsed panel shows pixels")
    sway.pointer(530, 2)
    time.sleep(0.8)
    check(collapsed(sway), "the HUD expanded with the pointer beside the collapsed strip")

    for x, y in ((640, 10), (539, 1), (741, 33)):
        start = time.monotonic()
        sway.pointer(x, y)
        check(wait_for(lambda: expanded(sway), timeout=15),
              "the HUD did not expand with the pointer at %d,%d" % (x, y))
        took = time.monotonic() - start
        print("expanded after %.2f s (pointer at %d,%d)" % (took, x, y))
        sway.pointer(640, 500)
        left = time.monotonic()
        image = shot(sway, "leaving")
        # The collapse waits 0.22 s; a screenshot taken well within that shows it all.
        if time.monotonic() - left < 0.15:
            check(dark_fraction(image, HUD) > 0.9, "the HUD collapsed before 0.22 s")
        check(wait_for(lambda: collapsed(sway), timeout=15), "the HUD did not collapse")


def check_clicks(sway, below):
    sway.click(200, 400)
    sway.click(300, 5)  # the top row beside the panel
    check(wait_for(lambda: {"press 200 400", "press 300 5"} <= set(below.presses()),
                   timeout=15),
          "presses beside the panel did not reach the window below: %s" % below.presses())
    # A press on the collapsed strip is the panel's.
    sway.click(640, 2)
    check(wait_for(lambda: expanded(sway), timeout=15), "a press on the strip did not expand it")
    check("press 640 2" not in below.presses(),
          "a press on the panel reached the window below: %s" % below.presses())
    sway.pointer(640, 500)
    check(wait_for(lambda: collapsed(sway), timeout=15), "the HUD did not collapse")


def check_none(sway, program, binary):
    """`--set-notch none` stores that no HUD is wanted: the open HUD goes at once."""
    sway.pointer(640, 10)
    check(wait_for(lambda: expanded(sway), timeout=15), "the HUD did not expand")
    env = {k: v for k, v in os.environ.items() if not k.startswith("LEDGEMETER_")}
    env["XDG_CONFIG_HOME"] = os.path.join(program.home, "config")
    result = subprocess.run([binary, "--set-notch", "none"], env=env, capture_output=True,
                            text=True, timeout=20)
    check(result.returncode == 0 and "kein HUD" in result.stdout,
          "--set-notch none: %r" % (result,))
    # Nothing of ours left in the top rows (the panel is invisible while collapsed, so the
    # open HUD's going is what shows that the panel went).
    check(wait_for(lambda: collapsed(sway, "none"), timeout=15),
          "the HUD stayed after --set-notch none")
    sway.pointer(640, 500)


def check_pinned_pixels(sway, image):
    check(dark_fraction(image, HUD) > 0.9, "the pinned HUD is not at 560x124 top centre")
    # Captions, values and bars light a few percent of the inside.
    lit = bright_fraction(image, "540x90+370+30", 0.3)
    check(0.01 < lit < 0.5, "HUD lit fraction %.4f" % lit)
    top = bright_fraction(image, "500x30+390+0", 0.3)
    check(top < 0.001, "something drawn in the notch rows: %.4f" % top)
    check(dark_fraction(image, "1280x600+0+200") * 1280 * 600 < CURSOR,
          "pixels outside the panel changed")
    check(dark_fraction(image, "340x124+0+0") == 0 and dark_fraction(image, "340x124+940+0") == 0,
          "pixels beside the panel changed")


def check_outputs(sway, binary):
    with Program(binary, sway, LEDGEMETER_NOTCH="200x32", LEDGEMETER_PIN="1") as program:
        check(wait_for(lambda: expanded(sway, "pinned"), timeout=10), "no pinned HUD")
        check_pinned_pixels(sway, shot(sway, "pinned"))
        sway.msg("create_output")
        second = wait_for(lambda: [o["name"] for o in sway.outputs()
                                   if o["name"] != "HEADLESS-1" and o["active"]], timeout=15)
        check(second, "no second output")
        second = second[0]
        time.sleep(1.0)
        check(expanded(sway, "two_outputs"), "the HUD left the first output")
        check(dark_fraction(shot(sway, "second", second), HUD) == 0,
              "the HUD shows on the added output as well")

        # The leftmost output is the first one: swapping places moves the panel.
        sway.msg("output", second, "position", "0", "0")
        sway.msg("output", "HEADLESS-1", "position", "1280", "0")
        check(wait_for(lambda: dark_fraction(shot(sway, "moved", second), HUD) > 0.9,
                       timeout=15), "the HUD did not move to the output now leftmost")
        check(dark_fraction(shot(sway, "left", "HEADLESS-1"), HUD) == 0,
              "the HUD stayed on the output it left")

        # Switched off, an output is gone for its clients. The sway of Debian 12 reports
        # success for a headless output but keeps it on; then there is nothing to check.
        sway.msg("output", second, "disable")
        time.sleep(1.0)
        if any(o["name"] == second and not o["active"] for o in sway.outputs()):
            check(wait_for(lambda: dark_fraction(shot(sway, "back", "HEADLESS-1"), HUD) > 0.9,
                           timeout=15), "the HUD did not return when its output went")
        else:
            print("this sway keeps headless outputs on: removal not exercised")
        check(program.process.poll() is None, "the program ended: " + program.stderr())
        check(program.terminate() == 0, "bad exit status after SIGTERM")


def test(binary):
    with Sway() as sway:
        pointer = VirtualPointer(sway)
        below = ClickWindow(sway)
        try:
            # DISPLAY is unset: the program runs natively or not at all. The first start:
            # no notch given, an empty configuration folder.
            with Program(binary, sway) as program:
                time.sleep(1.0)
                check(program.process.poll() is None, "the program ended: " + program.stderr())
                check_hover(sway, program)
                check_clicks(sway, below)

                check_quiet(program, 10, "collapsed, readout off")
                check_none(sway, program, binary)
                check(program.process.poll() is None, "the program ended: " + program.stderr())
                check(program.terminate() == 0, "bad exit status after SIGTERM")
            check_outputs(sway, binary)
        finally:
            below.close()
            pointer.close()


if __name__ == "__main__":
    sys.exit(main(test))

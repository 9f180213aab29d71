"""The pinned panel while outputs are plugged in and pulled out under a sway nested in a
headless one (a nested sway's outputs are windows that can be closed, which unplugs them):
an added output leaves the panel where it is, unplugging its output moves it to the one
left, unplugging the last output leaves the program running without a panel (and unpinned,
as when the notch's screen goes on X), and a new output brings the collapsed panel back,
which the pointer opens. Skips (exit 77) only when sway cannot start at all."""

import sys
import time

from waylandsession import HUD, Sway, VirtualPointer, dark_fraction, main, shot
from xsession import Program, check, wait_for


def names(sway):
    return [o["name"] for o in sway.outputs() if o["active"]]


def shows_hud(sway, output, name):
    return dark_fraction(shot(sway, name, output), HUD) > 0.9


def test(binary):
    with Sway() as outer, Sway(parent=outer) as sway:
        check(names(sway) == ["WL-1"], "nested outputs at start: %s" % names(sway))
        with Program(binary, sway, LEDGEMETER_NOTCH="200x32", LEDGEMETER_PIN="1") as program:
            check(wait_for(lambda: shows_hud(sway, "WL-1", "nested_start"), timeout=15),
                  "no pinned HUD on the nested output")

            sway.msg("create_output")
            check(wait_for(lambda: names(sway) == ["WL-1", "WL-2"], timeout=15),
                  "no second output: %s" % names(sway))
            time.sleep(1.0)
            check(shows_hud(sway, "WL-1", "nested_added") and
                  dark_fraction(shot(sway, "nested_added_2", "WL-2"), HUD) == 0,
                  "the HUD moved when an output was added")

            sway.unplug("WL-1")
            check(wait_for(lambda: names(sway) == ["WL-2"], timeout=15),
                  "WL-1 was not unplugged: %s" % names(sway))
            check(wait_for(lambda: shows_hud(sway, "WL-2", "nested_moved"), timeout=15),
                  "the HUD did not move to the output left")

            sway.unplug("WL-2")
            check(wait_for(lambda: names(sway) == [], timeout=15),
                  "WL-2 was not unplugged: %s" % names(sway))
            time.sleep(1.5)
            check(program.process.poll() is None,
                  "the program ended without an output: " + program.stderr())

            sway.msg("create_output")
            back = wait_for(lambda: names(sway), timeout=15)
            check(back, "no output came back")
            pointer = VirtualPointer(sway)
            try:
                sway.pointer(640, 10)
                check(wait_for(lambda: shows_hud(sway, back[0], "nested_back"), timeout=15),
                      "no panel to open on the new output %s" % back[0])
            finally:
                pointer.close()
            check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

"""The collapsed panel over a 200 x 32 notch, hover expansion and collapse, the screen
debug line, and a clean end on SIGTERM."""

import sys
import time

from xsession import Program, XServer, check, main, wait_for

# A 200 x 32 notch centred on a 1280 x 800 screen: notch (540, 768, 200, 32) in global
# points; collapsed = notch grown by 3 on every side, expanded = 560 x 124 centred on it,
# both flipped into X's top-down coordinates.
COLLAPSED = (537, -3, 206, 38, True)
EXPANDED = (360, 0, 560, 124, True)
SCREEN_LINE = ("screen.frame=(0.0, 0.0, 1280.0, 800.0) visible=(0.0, 0.0, 1280.0, 800.0) "
               "safeTop=32.0 left=(0.0, 768.0, 540.0, 32.0) right=(740.0, 768.0, 540.0, 32.0) "
               "notch=(540.0, 768.0, 200.0, 32.0) collapsed=(537.0, 765.0, 206.0, 38.0) "
               "expanded=(360.0, 676.0, 560.0, 124.0)")


def test(binary):
    with XServer() as x, Program(binary, x, LEDGEMETER_NOTCH="200x32",
                                 LEDGEMETER_DEBUG="1") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, COLLAPSED)

        info = x.run("xwininfo", "-id", window)
        check("Override Redirect State: yes" in info, "the panel is managed by a window manager")
        check("Depth: 32" in info, "the panel has no alpha channel")

        screen_lines = wait_for(lambda: [l for l in program.stderr().splitlines()
                                         if l.startswith("screen.frame=")])
        check(screen_lines, "no screen debug line")
        check(screen_lines[0] == SCREEN_LINE, "screen line was %r" % screen_lines[0])

        # Onto the notch, away again, and once more: each crossing is seen.
        for _ in range(2):
            x.run("xdotool", "mousemove", "640", "10")
            program.wait_geometry(window, EXPANDED)
            x.run("xdotool", "mousemove", "640", "500")
            program.wait_geometry(window, COLLAPSED)

        # Back onto the notch while the collapse may be running: whenever the pointer
        # returns, the HUD ends up expanded (a new animation takes over from the old one).
        for pause in ("0.25", "0.3", "0.35"):
            x.run("xdotool", "mousemove", "640", "10")
            program.wait_geometry(window, EXPANDED)
            x.run("xdotool", "mousemove", "640", "500", "sleep", pause, "mousemove", "640", "10")
            time.sleep(0.5)
            program.wait_geometry(window, EXPANDED)
        x.run("xdotool", "mousemove", "640", "500")
        program.wait_geometry(window, COLLAPSED)

        # A press on the collapsed strip expands as well (the pointer enters first; the
        # press must not disturb it).
        x.run("xdotool", "mousemove", "560", "1", "click", "1")
        program.wait_geometry(window, EXPANDED)

        status = program.terminate()
        check(status == 0, "exit status %d after SIGTERM" % status)
        remaining = x.run("xdotool", "search", "--classname", "ledgemeter", check_status=False)
        check(remaining.strip() == "", "the panel window outlived the program")


if __name__ == "__main__":
    sys.exit(main(test))

"""The hot key works whatever lock keys are on: NumLock and CapsLock add modifier bits to
the key event, which a grab of the bare combination does not match."""

import sys

from xsession import Program, XServer, check, main

COLLAPSED = (537, -3, 206, 38, True)
EXPANDED = (360, 0, 560, 124, True)


def test(binary):
    with XServer() as x, Program(binary, x, LEDGEMETER_NOTCH="200x32") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, COLLAPSED)
        x.run("xdotool", "mousemove", "640", "500")
        for lock in ("Num_Lock", "Caps_Lock"):
            x.run("xdotool", "key", lock)
            x.run("xdotool", "key", "super+alt+n")
            program.wait_geometry(window, EXPANDED)
            x.run("xdotool", "key", "super+alt+n")
            program.wait_geometry(window, COLLAPSED)
            x.run("xdotool", "key", lock)
        check(program.terminate() == 0, "bad exit status after SIGTERM")


if __name__ == "__main__":
    sys.exit(main(test))

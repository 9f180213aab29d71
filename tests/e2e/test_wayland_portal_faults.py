"""The hot key natively under a headless sway, against a stand-in shortcuts portal that
misbehaves: results of the wrong types, a Response of the wrong signature, no answer at
all, "/" as its Request, an older portal's own Request paths (followed), an Activated for
another session (ignored), and a portal that leaves the bus after binding and comes back
(the binding forgotten, then asked for again). Every outcome is one diagnostic line, and
the key is reported only when the stand-in bound it. Skips (exit 77) only when sway cannot
start at all."""

import sys

from test_wayland_hotkey import (BOUND, NO_KEY, FakePortal, check_only_bound_keys_reported,
                                 debug_lines, run_cases, start)
from waylandsession import main
from xsession import check, wait_for

# Longer than the program waits for an answer (20 s): the line must come by itself.
NO_ANSWER_WAIT = 45


def check_gives_up(binary, sway, bus, options, says, timeout=15):
    portal = FakePortal(bus, *options)
    try:
        with start(binary, sway, bus) as program:
            check(wait_for(lambda: debug_lines(program, NO_KEY), timeout=timeout),
                  "%s: no line: %s / %s" % (options, portal.lines(), program.stderr()))
            lines = debug_lines(program, NO_KEY)
            check(len(lines) == 1 and says in lines[0] and "ledgemeter --toggle" in lines[0],
                  "%s: lines %s" % (options, lines))
            check(not debug_lines(program, BOUND), "%s: reported a key" % (options,))
            check(program.process.poll() is None, "the program ended: " + program.stderr())
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        portal.close()


def check_nonsense_and_silence(binary, sway, bus):
    for options, says, timeout in (
            (["--malformed", "types"], "CreateSession with nonsense (session_handle of type i)",
             15),
            (["--malformed", "signature"], "CreateSession with nonsense (a Response of "
             "signature (s))", 15),
            (["--request-path", "root"], "CreateSession with nonsense (request object /)", 15),
            (["--silent", "CreateSession"], "did not answer CreateSession within 20 s",
             NO_ANSWER_WAIT)):
        check_gives_up(binary, sway, bus, options, says, timeout)


def check_older_portal_and_foreign_sessions(binary, sway, bus):
    """An older portal answers on Request paths of its own; an Activated for another session
    is no press of our key."""
    portal = FakePortal(bus, "--request-path", "own")
    try:
        with start(binary, sway, bus) as program:
            check(wait_for(lambda: debug_lines(program, BOUND), timeout=15),
                  "the older portal's answers were not followed: %s / %s"
                  % (portal.lines(), program.stderr()))
            check_only_bound_keys_reported(program, portal)
            check(portal.activate("toggle-hud") == "on", "Activated did not open the HUD")
            check(portal.activate("toggle-hud", "activate-other") == "on",
                  "another session's Activated closed the HUD")
            check(portal.activate("toggle-hud") == "off", "Activated did not close the HUD")
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        portal.close()


def check_portal_leaves_and_returns(binary, sway, bus):
    first = FakePortal(bus)
    second = None
    try:
        with start(binary, sway, bus) as program:
            check(wait_for(lambda: debug_lines(program, BOUND), timeout=15),
                  "no bound key: %s / %s" % (first.lines(), program.stderr()))
            first.close()
            check(wait_for(lambda: debug_lines(program, "the portal left the bus"), timeout=15),
                  "the binding outlived its portal: " + program.stderr())
            second = FakePortal(bus)
            check(wait_for(lambda: len(debug_lines(program, BOUND)) == 2, timeout=15),
                  "the returned portal was not asked: %s / %s"
                  % (second.lines(), program.stderr()))
            check(second.calls("bind"), "the returned portal bound nothing")
            check_only_bound_keys_reported(program, second)
            check(second.activate("toggle-hud") == "on",
                  "the returned portal's Activated did not open the HUD")
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        if second:
            second.close()


def test(binary):
    run_cases(binary, (check_nonsense_and_silence, check_older_portal_and_foreign_sessions,
                       check_portal_leaves_and_returns))


if __name__ == "__main__":
    sys.exit(main(test))

"""The hot key natively under a headless sway, through a stand-in global shortcuts portal on
a private session bus: the first start proposes Alt+Super+N and the portal's Activated
toggles the HUD; a binding the portal already holds is kept, not proposed again; without a
portal, or when it refuses, there is no hot key and one diagnostic line says so. Skips
(exit 77) only when sway cannot start at all."""

import os
import subprocess
import sys
import time

from waylandsession import Sway, collapsed, expanded, main
from xsession import PrivateBus, Program, check, check_quiet, wait_for

FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")
# GLib's bindings come with the system's Python, whichever runs the tests.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
NO_KEY = "no hot key: "


class FakePortal:
    def __init__(self, bus, *options):
        self.out_path = os.path.join(bus.folder, "portal-%d.out" % time.monotonic_ns())
        self.out = open(self.out_path, "wb")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.process = subprocess.Popen([PYTHON, FAKE_PORTAL] + list(options), env=env,
                                        stdin=subprocess.PIPE, stdout=self.out,
                                        stderr=subprocess.STDOUT, text=True)
        check(wait_for(lambda: "ready" in self.lines(), timeout=10),
              "the stand-in portal did not start: %s" % self.lines())

    def lines(self):
        with open(self.out_path) as f:
            return f.read().splitlines()

    def calls(self, name):
        return [l.split()[1:] for l in self.lines() if l.split()[:1] == [name]]

    def activate(self, shortcut):
        count = len(self.calls("activated"))
        self.process.stdin.write("activate %s\n" % shortcut)
        self.process.stdin.flush()
        check(wait_for(lambda: len(self.calls("activated")) > count, timeout=10),
              "the stand-in portal did not send Activated")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.out.close()


def start(binary, sway, bus):
    return Program(binary, sway, LEDGEMETER_NOTCH="200x32", G_MESSAGES_DEBUG="ledgemeter",
                   DBUS_SESSION_BUS_ADDRESS=bus.address)


def debug_lines(program, text):
    return [l for l in program.stderr().splitlines() if text in l]


def check_proposal_and_activation(binary, sway, bus):
    portal = FakePortal(bus)
    try:
        with start(binary, sway, bus) as program:
            bound = wait_for(lambda: portal.calls("bind"), timeout=15)
            check(bound, "no shortcut proposed: %s / %s" % (portal.lines(), program.stderr()))
            check(portal.calls("register") == [["org.ledgemeter.LedgeMeter"]],
                  "the program did not name itself to the portal: %s" % portal.lines())
            session = portal.calls("create_session")[0][0]
            check(bound == [[session, "toggle-hud", "ALT+LOGO+n",
                             "description=HUD", "anzeigen", "oder", "ausblenden"]],
                  "proposal: %s" % bound)
            check(wait_for(lambda: debug_lines(program, "hot key through the portal: Alt+Super+N"),
                           timeout=10), "no line about the bound key: " + program.stderr())

            check(collapsed(sway), "the HUD is open before any key")
            portal.activate("some-other-shortcut")
            time.sleep(1.0)
            check(collapsed(sway), "another shortcut's activation opened the HUD")
            portal.activate("toggle-hud")
            check(wait_for(lambda: expanded(sway, "portal_key"), timeout=10),
                  "Activated did not open the HUD")
            portal.activate("toggle-hud")
            check(wait_for(lambda: collapsed(sway, "portal_key_again"), timeout=10),
                  "a second Activated did not close the HUD")

            # The portal's connection stays quiet while nothing is shown.
            check_quiet(program, 5, "collapsed with the portal bound")
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        portal.close()


def check_stored_binding_kept(binary, sway, bus):
    portal = FakePortal(bus, "--stored", "toggle-hud=Ctrl+Alt+H")
    try:
        with start(binary, sway, bus) as program:
            check(wait_for(lambda: debug_lines(program, "as bound before: Ctrl+Alt+H"),
                           timeout=15),
                  "the binding the portal holds was not taken: %s / %s"
                  % (portal.lines(), program.stderr()))
            check(portal.calls("list"), "the program did not ask what is bound")
            time.sleep(0.5)
            check(portal.calls("bind") == [], "proposed over the user's binding: %s"
                  % portal.calls("bind"))
            portal.activate("toggle-hud")
            check(wait_for(lambda: expanded(sway, "stored_key"), timeout=10),
                  "Activated of the kept binding did not open the HUD")
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        portal.close()


def check_refused(binary, sway, bus):
    portal = FakePortal(bus, "--refuse")
    try:
        with start(binary, sway, bus) as program:
            check(wait_for(lambda: debug_lines(program, NO_KEY), timeout=15),
                  "no line about the refusal: %s / %s" % (portal.lines(), program.stderr()))
            check(len(debug_lines(program, NO_KEY)) == 1 and
                  "refused the shortcut (response 1)" in debug_lines(program, NO_KEY)[0],
                  "refusal lines: %s" % debug_lines(program, NO_KEY))
            session = portal.calls("create_session")[0][0]
            check(wait_for(lambda: portal.calls("close") == [[session]], timeout=10),
                  "the refused session was not closed: %s" % portal.lines())
            portal.activate("toggle-hud")
            time.sleep(1.0)
            check(collapsed(sway, "refused_key"), "a refused shortcut still opened the HUD")
            check(program.process.poll() is None, "the program ended: " + program.stderr())
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        portal.close()


def check_absent(binary, sway, bus):
    with start(binary, sway, bus) as program:
        check(wait_for(lambda: debug_lines(program, NO_KEY), timeout=15),
              "no line about the missing portal: " + program.stderr())
        time.sleep(0.5)
        lines = debug_lines(program, NO_KEY)
        check(len(lines) == 1 and "no global shortcut portal" in lines[0] and
              "ledgemeter --toggle" in lines[0], "lines: %s" % lines)
        check(program.process.poll() is None, "the program ended: " + program.stderr())
        check(program.terminate() == 0, "bad exit status after SIGTERM")


def test(binary):
    with Sway() as sway:
        for case in (check_proposal_and_activation, check_stored_binding_kept, check_refused,
                     check_absent):
            # A bus of its own each: one program's portal session never meets the next one's.
            bus = PrivateBus()
            try:
                case(binary, sway, bus)
            finally:
                bus.close()


if __name__ == "__main__":
    sys.exit(main(test))

"""The hot key natively under a headless sway, through a stand-in global shortcuts portal on
a private session bus: the first start proposes Alt+Super+N and the portal's Activated
toggles the HUD; a binding the portal already holds is kept, not proposed again; KDE's
portal (5.27), which binds only what CreateSession brings, binds it too; without a portal,
or when it refuses or binds nothing, there is no hot key and one diagnostic line says so.
Whenever the program reports a key, the stand-in has bound it. Skips (exit 77) only when
sway cannot start at all."""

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
BOUND = "hot key through the portal: "


class FakePortal:
    def __init__(self, bus, *options):
        self.out_path = os.path.join(bus.folder, "portal-%d.out" % time.monotonic_ns())
        self.out = open(self.out_path, "wb")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.stored = [o.split("=", 1)[0] for o in options if "=" in o]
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

    def bound(self):
        """What the stand-in holds bound: given with --stored, or bound since."""
        return set(self.stored) | {c[0] for c in self.calls("registered")}

    def activate(self, shortcut, command="activate"):
        """Sends Activated (for another session with "activate-other") and returns whether
        the program's HUD is open once it has handled it: "on" or "off"."""
        count = len(self.calls("hud"))
        self.process.stdin.write("%s %s\n" % (command, shortcut))
        self.process.stdin.flush()
        check(wait_for(lambda: len(self.calls("hud")) > count, timeout=10),
              "the stand-in portal did not send Activated")
        return self.calls("hud")[count][0]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()


def start(binary, sway, bus):
    return Program(binary, sway, LEDGEMETER_NOTCH="200x32", G_MESSAGES_DEBUG="ledgemeter",
                   DBUS_SESSION_BUS_ADDRESS=bus.address)


def debug_lines(program, text):
    return [l for l in program.stderr().splitlines() if text in l]


def check_only_bound_keys_reported(program, portal):
    """A key the program reports is one the stand-in bound."""
    for line in debug_lines(program, BOUND):
        check("toggle-hud" in portal.bound(),
              "reported a hot key the portal did not bind: %r / %s" % (line, portal.lines()))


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
            check_only_bound_keys_reported(program, portal)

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
            check_only_bound_keys_reported(program, portal)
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


def hud_key_hint(bus, program):
    """The key the program's menu names beside "HUD anzeigen" (empty for none)."""
    from gi.repository import Gio, GLib
    conn = Gio.DBusConnection.new_for_address_sync(
        bus.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        name = "org.kde.StatusNotifierItem-%d-1" % program.process.pid
        conn.call_sync(name, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
                       GLib.Variant("(i)", (0,)), None, Gio.DBusCallFlags.NONE, 5000, None)
        _, (_, _, children) = conn.call_sync(
            name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000,
            None).unpack()
    finally:
        conn.close_sync(None)
    for _, props, _ in children:
        if props.get("label") == "HUD anzeigen":
            return "+".join(props.get("shortcut", [[]])[0])
    return None


def check_plasma(binary, sway, bus):
    """KDE's portal 5.27 binds only what CreateSession brings and answers BindShortcuts with
    what it holds. The session token is the same at every start: KDE names the binding after
    it, and a later start finds the user's choice under it."""
    portal = FakePortal(bus, "--plasma")
    try:
        sessions = []
        for start_number, trigger in ((1, "Meta+Alt+N"), (2, "Ctrl+Alt+H")):
            if start_number == 2:
                # The user chose another key in the desktop's settings.
                count = len(portal.calls("rebound"))
                portal.process.stdin.write("rebind toggle-hud Ctrl+Alt+H\n")
                portal.process.stdin.flush()
                check(wait_for(lambda: len(portal.calls("rebound")) > count, timeout=10),
                      "the stand-in did not rebind")
            with start(binary, sway, bus) as program:
                check(wait_for(lambda: debug_lines(program, BOUND), timeout=15),
                      "start %d: no bound key: %s / %s"
                      % (start_number, portal.lines(), program.stderr()))
                check_only_bound_keys_reported(program, portal)
                check(trigger in debug_lines(program, BOUND)[0],
                      "start %d: %s" % (start_number, debug_lines(program, BOUND)))
                sessions.append(portal.calls("create_session")[-1])
                check(portal.activate("toggle-hud") == "on", "Activated did not open the HUD")
                check(portal.activate("toggle-hud") == "off", "Activated did not close the HUD")
                check(hud_key_hint(bus, program) == "Alt+Super+n",
                      "the menu does not name the bound key: %r" % hud_key_hint(bus, program))
                check(program.terminate() == 0, "bad exit status after SIGTERM")
        check(all(s[1] == "shortcuts=toggle-hud" for s in sessions),
              "CreateSession did not bring the shortcut: %s" % sessions)
        # The session's path ends in its handle token (before it, the connection's name).
        tokens = [s[0].rsplit("/", 1)[1] for s in sessions]
        check(tokens == ["ledgemeter", "ledgemeter"],
              "the session token changed between starts: %s" % sessions)
        check(len(portal.calls("registered")) == 1, "bound twice: %s" % portal.lines())
    finally:
        portal.close()


def check_binds_nothing(binary, sway, bus):
    """A portal that answers 0 without binding the shortcut (KDE's, when the shortcut is not
    in CreateSession): no hot key, the fallback said, no key named in the menu."""
    portal = FakePortal(bus, "--plasma", "--ignore-session-shortcuts")
    try:
        with start(binary, sway, bus) as program:
            check(wait_for(lambda: debug_lines(program, NO_KEY), timeout=15),
                  "no line about the missing binding: %s / %s"
                  % (portal.lines(), program.stderr()))
            lines = debug_lines(program, NO_KEY)
            check(len(lines) == 1 and "without binding toggle-hud" in lines[0] and
                  "ledgemeter --toggle" in lines[0], "lines: %s" % lines)
            check_only_bound_keys_reported(program, portal)
            check(hud_key_hint(bus, program) == "",
                  "the menu names a key that is not bound: %r" % hud_key_hint(bus, program))
            check(program.terminate() == 0, "bad exit status after SIGTERM")
    finally:
        portal.close()


def run_cases(binary, cases):
    with Sway() as sway:
        for case in cases:
            # A bus of its own each: one program's portal session never meets the next one's.
            bus = PrivateBus()
            try:
                case(binary, sway, bus)
            finally:
                bus.close()


def test(binary):
    run_cases(binary, (check_proposal_and_activation, check_stored_binding_kept, check_refused,
                       check_absent, check_plasma, check_binds_nothing))


if __name__ == "__main__":
    sys.exit(main(test))

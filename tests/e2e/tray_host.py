#!/usr/bin/python3
"""A small StatusNotifierWatcher and menu host of our own, driving the real program over a
private session bus. Run inside dbus-run-session with DISPLAY set; argument 1: the binary."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# Imported by others (the lifecycle test, a benchmark) it may run without one.
BIN = os.path.realpath(sys.argv[1]) if len(sys.argv) > 1 else ""
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
DASH = "\u2013"
READOUT = re.compile(r"^(\d+%|" + DASH + r")  \u2193\d+(,\d)?(B|KB|MB|GB) \u2191\d+(,\d)?(B|KB|MB|GB)$")
LABELS = ["Ledge Meter", None, "HUD anzeigen", "Immer sichtbar", "Live-Werte in der Menüleiste",
          "Bei der Anmeldung starten", None, "Über Ledge Meter", "Beenden"]

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
</interface></node>"""

failures = []


def check(cond, message):
    if not cond:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return cond


def pump(seconds=0.0):
    """Runs the main context (the watcher answers calls there) for a while."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while ctx.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.005)


def wait_for(predicate, timeout=5.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump()
        value = predicate()
        if value:
            return value
        time.sleep(0.01)
    pump()
    return predicate()


def run_on_private_bus():
    """Re-runs this script inside a session bus of its own unless it already runs in one.
    A sanitizer build of the program gets the leak suppressions the end-to-end tests share."""
    if os.environ.get("LM_PRIVATE_BUS") == "1":
        return
    os.environ["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    env = dict(os.environ, LM_PRIVATE_BUS="1")
    os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)


def new_connection():
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


class Watcher:
    """Owns org.kde.StatusNotifierWatcher on a connection of its own; stop() drops it."""

    def __init__(self):
        self.registered = []  # (monotonic time, sender, service)
        self.conn = new_connection()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.reg = self.conn.register_object("/StatusNotifierWatcher", info, self.on_call,
                                             self.on_get, None)
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName",
                                    GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                                    None, Gio.DBusCallFlags.NONE, -1, None)
        assert reply.unpack()[0] == 1, "watcher name taken"

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            self.registered.append((time.monotonic(), sender, params.unpack()[0]))
        invocation.return_value(None)

    def on_get(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [r[2] for r in self.registered])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def unregistered(self, service):
        """Tells every item that the watcher dropped `service`, as GNOME's does on a whim."""
        self.conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                              "StatusNotifierItemUnregistered", GLib.Variant("(s)", (service,)))
        self.conn.flush_sync(None)

    def stop(self):
        self.conn.unregister_object(self.reg)
        self.conn.close_sync(None)


class App:
    def __init__(self, config, extra_env=None, watcher=None):
        env = dict(os.environ)
        env.update({"XDG_CONFIG_HOME": config, "LEDGEMETER_NOTCH": "200x32"})
        env.update(extra_env or {})
        self.started = time.monotonic()
        self.proc = subprocess.Popen([BIN], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.name = "%s-%d-1" % (ITEM, self.proc.pid)
        self.client = new_connection()

    def unique_name(self):
        return self.client.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetNameOwner",
                                     GLib.Variant("(s)", (self.name,)), None,
                                     Gio.DBusCallFlags.NONE, 3000, None).unpack()[0]

    def call(self, path, iface, method, sig, args, reply="()"):
        params = GLib.Variant(sig, args) if sig else None
        return self.client.call_sync(self.name, path, iface, method, params,
                                     GLib.VariantType.new(reply) if reply else None,
                                     Gio.DBusCallFlags.NONE, 3000, None).unpack()

    def prop(self, name):
        return self.call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         "(ss)", (ITEM, name), "(v)")[0]

    def layout(self):
        rev, (rid, rprops, children) = self.call("/MenuBar", MENU, "GetLayout", "(iias)",
                                                 (0, -1, []), "(u(ia{sv}av))")
        return children

    def open_menu(self):
        self.call("/MenuBar", MENU, "AboutToShow", "(i)", (0,), "(b)")
        return {c[0]: c[1] for c in self.layout()}

    def click(self, item_id):
        self.call("/MenuBar", MENU, "Event", "(isvu)",
                  (item_id, "clicked", GLib.Variant("i", 0), 0))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def settings_text(config):
    try:
        with open(os.path.join(config, "ledgemeter", "settings.ini")) as f:
            return f.read()
    except OSError:
        return ""


def scenario_menu_readout_and_restart(config):
    watcher = Watcher()
    app = App(config, {"LEDGEMETER_PIN": "1"})
    try:
        reg = wait_for(lambda: watcher.registered, 5)
        if not check(reg, "the item never registered with the watcher"):
            return
        ms = (reg[0][0] - app.started) * 1000
        print("start to item registered: %.0f ms" % ms, flush=True)
        # By object path: hosts that are given a bus name watch it and may drop the item.
        check(reg[0][2] == "/StatusNotifierItem" and reg[0][1] == app.unique_name(),
              "registered as %r from %r, expected the object path from %r"
              % (reg[0][2], reg[0][1], app.unique_name()))

        # One connection to the bus for the whole program: the one-instance name and the item
        # share it, so a start waits for one handshake.
        instance_owner = app.client.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", GLib.Variant("(s)", ("org.ledgemeter.LedgeMeter",)), None,
            Gio.DBusCallFlags.NONE, 3000, None).unpack()[0]
        check(instance_owner == reg[0][1],
              "the item registered from %r, the instance name is held by %r"
              % (reg[0][1], instance_owner))
        check(app.prop("Title") == "Ledge Meter", "Title %r" % app.prop("Title"))
        check(app.prop("IconName") == "ledgemeter-symbolic", "IconName %r" % app.prop("IconName"))
        theme = app.prop("IconThemePath")
        check(theme == "" or os.path.isfile(os.path.join(
            theme, "hicolor/scalable/apps/ledgemeter-symbolic.svg")), "IconThemePath %r" % theme)
        tip = app.prop("ToolTip")
        check(tip[2] == "Ledge Meter – Maus auf die Notch" and tip[3] == "", "ToolTip %r" % (tip,))
        check(app.prop("ItemIsMenu") is True, "ItemIsMenu")
        check(app.prop("Menu") == "/MenuBar", "Menu %r" % app.prop("Menu"))
        check(app.prop("XAyatanaLabel") == "", "label before the readout %r" % app.prop("XAyatanaLabel"))

        children = app.layout()
        check(len(children) == 9, "GetLayout lists %d entries" % len(children))
        for (cid, props, _), label in zip(children, LABELS):
            if label is None:
                check(props.get("type") == "separator", "entry %d is not a separator" % cid)
            else:
                check(props.get("label") == label, "entry %d label %r" % (cid, props.get("label")))
        props = {c[0]: c[1] for c in children}
        check(props[1].get("enabled") is False, "the heading is enabled")
        check(props[3].get("shortcut") == [["Alt", "Super", "n"]], "HUD shortcut %r" % props[3].get("shortcut"))
        check(props[9].get("shortcut") == [["Control", "q"]], "quit shortcut %r" % props[9].get("shortcut"))

        opened = app.open_menu()
        check(opened[3].get("toggle-state") == 1, "HUD anzeigen not on: %r" % opened[3])
        check(opened[4].get("toggle-state") == 1, "Immer sichtbar not on: %r" % opened[4])
        check(opened[5].get("toggle-state") == 0, "readout on before the click: %r" % opened[5])
        check(opened[3].get("toggle-type") == "checkmark", "HUD item is no check item")

        # Malformed and unknown calls are refused and change nothing.
        for method, sig, args in (("Event", "(isvu)", (77, "clicked", GLib.Variant("i", 0), 0)),
                                  ("Event", "(is)", (5, "clicked")),
                                  ("AboutToShow", "(s)", ("0",))):
            try:
                app.call("/MenuBar", MENU, method, sig, args, None)
                check(False, "%s%r was accepted" % (method, args))
            except GLib.Error:
                pass

        app.click(5)
        label = wait_for(lambda: app.prop("XAyatanaLabel"), 1.0)
        check(label and READOUT.match(label), "label after the readout click: %r" % label)
        # Hosts that show only the tip's title (LXQt) see the readout there.
        # (The readout changes each second: read both until they are of the same second.)
        same = lambda: (lambda t, l: (t, l) if t[2] == l else None)(app.prop("ToolTip"),
                                                                   app.prop("XAyatanaLabel"))
        tip = wait_for(same, 3)
        check(tip and READOUT.match(tip[1]) and tip[0][3] == "Ledge Meter – Maus auf die Notch",
              "the tool tip's title is not the readout: %r" % (tip,))
        check("menuBarReadout=true" in settings_text(config), "setting not stored: %r" % settings_text(config))

        # A restarted tray (watcher) gets the item again.
        watcher.stop()
        watcher = Watcher()
        check(wait_for(lambda: watcher.registered, 3), "no registration with the restarted watcher")

        app.click(9)
        try:
            rc = app.proc.wait(5)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, "Beenden: exit status %r" % rc)
        err = app.proc.stderr.read()
        check(err == "", "stderr: %r" % err)
    finally:
        app.stop()

    # The next start comes up with the readout on.
    app = App(config)
    try:
        check(wait_for(lambda: watcher.registered[1:] and app.prop("XAyatanaLabel"), 5),
              "the readout is not on after a restart")
        label = app.prop("XAyatanaLabel")
        check(READOUT.match(label or ""), "label after restart %r" % label)
    finally:
        app.stop()
        watcher.stop()


def scenario_dropped_by_watcher(config):
    """The watcher drops our item while we run: we register again, once a second at most,
    and take no notice of other items being dropped."""
    watcher = Watcher()
    app = App(config)
    try:
        if not check(wait_for(lambda: watcher.registered, 5), "dropped: no registration"):
            return
        unique = app.unique_name()
        pump(1.1)
        watcher.unregistered(unique + "/StatusNotifierItem")
        check(wait_for(lambda: len(watcher.registered) == 2, 2),
              "no registration again after the watcher dropped the item")

        for other in (":1.9999/StatusNotifierItem", "org.kde.StatusNotifierItem-1-1", ":1.9999"):
            watcher.unregistered(other)
        pump(1.5)
        check(len(watcher.registered) == 2,
              "registered again when another item was dropped: %r" % watcher.registered)

        # A watcher that drops the item over and over gets at most one registration a second,
        # in each of the forms a watcher may name the item.
        end = time.monotonic() + 2.5
        forms = [unique, unique + "/StatusNotifierItem", app.name]
        i = 0
        while time.monotonic() < end:
            watcher.unregistered(forms[i % 3])
            i += 1
            pump(0.05)
        pump(1.2)
        times = [r[0] for r in watcher.registered[2:]]
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(2 <= len(times) <= 4 and all(g > 0.9 for g in gaps),
              "registrations under a storm of drops at %r" % gaps)
        check(all(r[2] == "/StatusNotifierItem" for r in watcher.registered),
              "registered by something other than the path: %r" % watcher.registered)
    finally:
        app.stop()
        watcher.stop()


def scenario_hot_key(config):
    watcher = Watcher()
    app = App(config, {"LEDGEMETER_PIN": "1"})
    try:
        check(wait_for(lambda: watcher.registered, 5), "hot key: no registration")
        pump(0.3)
        states = lambda: (app.open_menu()[3].get("toggle-state"), app.open_menu()[4].get("toggle-state"))
        check(states() == (1, 1), "hot key: pinned start %r" % (states(),))
        subprocess.run(["xdotool", "key", "super+alt+n"], check=True)
        check(wait_for(lambda: states() == (0, 0), 2), "hot key: HUD not collapsed: %r" % (states(),))
        subprocess.run(["xdotool", "key", "super+alt+n"], check=True)
        check(wait_for(lambda: states() == (1, 0), 2), "hot key: HUD not expanded: %r" % (states(),))
        # The same key without Super is no hot key.
        subprocess.run(["xdotool", "key", "alt+n"], check=True)
        pump(0.3)
        check(states() == (1, 0), "alt+n alone toggled the HUD: %r" % (states(),))

        # Holding the combination past the server's repeat delay is still one press.
        subprocess.run(["xdotool", "keydown", "super+alt+n"], check=True)
        try:
            check(wait_for(lambda: states() == (0, 0), 2), "held hot key: HUD not collapsed: %r" % (states(),))
            seen = set()
            end = time.monotonic() + 1.2
            while time.monotonic() < end:
                seen.add(states())
                pump(0.02)
            check(seen == {(0, 0)}, "held hot key toggled more than once: %r" % (seen,))
        finally:
            subprocess.run(["xdotool", "keyup", "super+alt+n"], check=True)
        pump(0.3)
        check(states() == (0, 0), "releasing the held hot key toggled the HUD: %r" % (states(),))
        subprocess.run(["xdotool", "key", "super+alt+n"], check=True)
        check(wait_for(lambda: states() == (1, 0), 2), "hot key after a hold: HUD not expanded: %r" % (states(),))

        # A left click where the host activates the item (Plasma, LXQt, a double click in
        # GNOME) toggles the HUD. The reply is a success: Plasma opens the menu when Activate
        # fails, and a click must not do both.
        for expected in ((0, 0), (1, 0)):
            try:
                app.call("/StatusNotifierItem", ITEM, "Activate", "(ii)", (0, 0))
            except GLib.Error as e:
                check(False, "Activate failed (a Plasma host opens the menu too): %r" % e.message)
            check(wait_for(lambda: states() == expected, 2),
                  "Activate: HUD not %r: %r" % (expected, states()))
        # The other methods of the item are answered and change nothing.
        app.call("/StatusNotifierItem", ITEM, "SecondaryActivate", "(ii)", (0, 0))
        pump(0.3)
        check(states() == (1, 0), "SecondaryActivate toggled the HUD: %r" % (states(),))

        # A second start in the same session says so and leaves: one item, one key grab.
        second = App(config + "-second")
        out, err = second.proc.communicate(timeout=10)
        check(second.proc.returncode == 0, "second instance: exit %r" % second.proc.returncode)
        check(err == "Ledge Meter l\u00e4uft bereits\n", "second instance wrote %r" % err)
        pump(0.3)
        check(len(watcher.registered) == 1, "second instance registered: %r" % (watcher.registered,))
        subprocess.run(["xdotool", "key", "super+alt+n"], check=True)
        check(wait_for(lambda: states() == (0, 0), 2), "first instance lost its hot key: %r" % (states(),))
    finally:
        app.stop()
        watcher.stop()


def scenario_no_watcher(config):
    app = App(config, {"LEDGEMETER_SELFTEST": "6"})
    try:
        out, err = app.proc.communicate(timeout=15)
    except subprocess.TimeoutExpired:
        app.stop()
        check(False, "self-test did not end")
        return
    check(app.proc.returncode == 0, "self-test exit %r" % app.proc.returncode)
    lines = out.splitlines()
    check(len(lines) == 2, "self-test printed %r" % lines)
    if len(lines) == 2:
        check(re.fullmatch(r"  t= 5s  footprint=[ \d]{3,}\.\d MB  cpu=\d+\.\d{3}%", lines[0]),
              "intermediate line %r" % lines[0])
        check(re.fullmatch(r"footprint=\d+\.\d MB  cpu=\d+\.\d{3}% eines Kerns  wand=6\.\d s",
                           lines[1]), "final line %r" % lines[1])
    for line in lines:
        print("self-test:", line, flush=True)


def scenario_login_alerts(config):
    # The autostart folder cannot be made, so every use of the login item shows an alert.
    with open(os.path.join(config, "autostart"), "w") as f:
        f.write("in the way")
    watcher = Watcher()
    app = App(config, {"NO_AT_BRIDGE": "1"})
    try:
        if not check(wait_for(lambda: watcher.registered, 5), "login alerts: no registration"):
            return
        # The tray still answers while an alert waits, so a second alert can open above it.
        for _ in range(2):
            app.click(6)
            pump(1.0)
        check(app.proc.poll() is None, "login alerts: the application ended early")
        app.click(9)
        try:
            app.proc.wait(5)
        except subprocess.TimeoutExpired:
            check(False, "quitting waited for the open alerts to be answered")
            return
        check(app.proc.returncode == 0, "login alerts: exit %r" % app.proc.returncode)
    finally:
        app.stop()
        watcher.stop()


def scenario_readout_signals(config):
    """Each readout change sends one label signal carrying the new text, and none while the
    text stays; the tool tip's change signal goes out again only after a host has read the
    tip. Switching the readout on and off changes the label for sure, whatever the machine
    is doing."""
    watcher = Watcher()
    app = App(config)
    try:
        if not check(wait_for(lambda: watcher.registered, 5), "signals: no registration"):
            return
        signals = []
        sub = app.client.signal_subscribe(
            app.unique_name(), ITEM, None, "/StatusNotifierItem", None,
            Gio.DBusSignalFlags.NONE,
            lambda _c, _s, _p, _i, name, params: signals.append((name, params.unpack())))

        def labels(since=0):
            return [p[0] for n, p in signals[since:] if n == "XAyatanaNewLabel"]

        def tips(since=0):
            return [n for n, _ in signals[since:] if n == "NewToolTip"]

        def switch_readout(times):
            for _ in range(times):
                before = len(labels())
                app.click(5)
                if not check(wait_for(lambda: len(labels()) > before, 5),
                             "signals: switching the readout sent no label signal"):
                    return

        switch_readout(1)
        pump(3.5)  # a few samples, changed or not
        shown = labels()
        check(all(a != b for a, b in zip(shown, shown[1:])),
              "a label signal repeated an unchanged text: %r" % shown)
        switch_readout(4)
        check(len(tips()) <= 1, "NewToolTip sent %d times while no host read the tip"
              % len(tips()))

        # A host that reads the tip hears of its next change, once.
        app.prop("ToolTip")
        read_at = len(signals)
        switch_readout(2)
        pump(0.2)
        check(len(tips(read_at)) == 1, "NewToolTip sent %d times after one read"
              % len(tips(read_at)))
        app.client.signal_unsubscribe(sub)
    finally:
        app.stop()
        watcher.stop()


def main():
    root = tempfile.mkdtemp(prefix="lm-tray-")
    try:
        for name, scenario in (("menu", scenario_menu_readout_and_restart),
                               ("hotkey", scenario_hot_key),
                               ("signals", scenario_readout_signals),
                               ("dropped", scenario_dropped_by_watcher),
                               ("login", scenario_login_alerts),
                               ("selftest", scenario_no_watcher)):
            config = os.path.join(root, name)
            os.makedirs(config)
            scenario(config)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("tray host: all checks passed")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A stand-in for xdg-desktop-portal's global shortcuts on the session bus the environment
names. Prints one line per call it gets (register, create_session, list, bind, close) and
reads commands from standard input: "activate ID" emits Activated for that shortcut id in
the last session. Options: --stored ID=TRIGGER (the user bound ID before: ListShortcuts
names it), --refuse (BindShortcuts answers "cancelled")."""

import argparse
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
XML = """<node>
<interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="ListShortcuts"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/></method>
  <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.host.portal.Registry">
  <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
</interface>
<interface name="org.freedesktop.portal.Session">
  <method name="Close"/>
</interface>
</node>"""


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


class Portal:
    def __init__(self, stored, refuse):
        self.stored = dict(stored)
        self.refuse = refuse
        self.session = None
        self.client = None
        self.node = Gio.DBusNodeInfo.new_for_xml(XML)
        self.conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        for interface in self.node.interfaces[:2]:
            self.conn.register_object(PATH, interface, self.on_call, self.on_get, None)
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName",
                                    GLib.Variant("(su)", ("org.freedesktop.portal.Desktop", 4)),
                                    None, Gio.DBusCallFlags.NONE, -1, None)
        assert reply.unpack()[0] == 1, "portal name taken"
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, self.on_command)
        say("ready")

    def on_get(self, conn, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def request_path(self, sender, options):
        return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["handle_token"])

    def respond(self, sender, path, code, results):
        def emit():
            self.conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                  GLib.Variant("(ua{sv})", (code, results)))
            return False
        GLib.idle_add(emit)

    def shortcut_list(self, triggers):
        return GLib.Variant("a(sa{sv})", [
            (sid, {"description": GLib.Variant("s", "bound"),
                   "trigger_description": GLib.Variant("s", trigger)})
            for sid, trigger in triggers.items()])

    def on_call(self, conn, sender, path, interface, method, params, invocation):
        args = params.unpack()
        self.client = sender
        if method == "Register":
            say("register", args[0])
            return invocation.return_value(None)
        if method == "Close":
            say("close", path)
            return invocation.return_value(None)
        options = args[0] if method == "CreateSession" else args[-1]
        request = self.request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        if method == "CreateSession":
            self.session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                                  options["session_handle_token"])
            conn.register_object(self.session, self.node.interfaces[2], self.on_call, None, None)
            say("create_session", self.session)
            self.respond(sender, request, 0, {"session_handle": GLib.Variant("s", self.session)})
        elif method == "ListShortcuts":
            say("list", args[0])
            self.respond(sender, request, 0, {"shortcuts": self.shortcut_list(self.stored)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, _ = args
            for sid, props in shortcuts:
                say("bind", session, sid, props.get("preferred_trigger"),
                    "description=" + props.get("description", ""))
            if self.refuse:
                return self.respond(sender, request, 1, {})
            # The desktop shows its own spelling of what it bound.
            bound = {sid: "Alt+Super+N" for sid, _ in shortcuts}
            self.respond(sender, request, 0, {"shortcuts": self.shortcut_list(bound)})

    def on_command(self, channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[:1] == ["activate"] and self.session:
            self.conn.emit_signal(self.client, PATH, "org.freedesktop.portal.GlobalShortcuts",
                                  "Activated",
                                  GLib.Variant("(osta{sv})", (self.session, words[1], 0, {})))
            self.conn.flush_sync(None)
            say("activated", words[1])
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stored", action="append", default=[])
    parser.add_argument("--refuse", action="store_true")
    args = parser.parse_args()
    Portal([s.split("=", 1) for s in args.stored], args.refuse)
    loop.run()


loop = GLib.MainLoop()
if __name__ == "__main__":
    main()

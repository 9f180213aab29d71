#!/usr/bin/python3
"""Another program holding org.ledgemeter.LedgeMeter on the session bus the environment
names, answering every method call as argument 1 says: "escapes" (an error whose text holds
terminal escapes, several lines and 5,000 characters), "signature" (a reply carrying a
string), "silent" (no answer ever) or "vanish" (leaves the bus without an answer). Prints
"ready" once the name is its own."""

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.ledgemeter.LedgeMeter"
PATH = "/org/ledgemeter/LedgeMeter"
# In "signature" mode every method is declared to return a string, so GDBus sends one.
XML = """<node><interface name="org.ledgemeter.LedgeMeter">
  <method name="ToggleHud">%(out)s</method><method name="TogglePin">%(out)s</method>
  <method name="Quit">%(out)s</method>
</interface></node>"""
HOSTILE_TEXT = "\x1b[2J\x1b]0;pwned\x07erste Zeile\nzweite Zeile\r\n" + "x" * 5000

held = []


def on_call(conn, sender, path, interface, method, args, invocation, mode):
    if mode == "escapes":
        invocation.return_dbus_error("org.example.Hostile", HOSTILE_TEXT)
    elif mode == "signature":
        invocation.return_value(GLib.Variant("(s)", ("ok",)))
    elif mode == "silent":
        held.append(invocation)
    else:
        os._exit(0)


def main():
    mode = sys.argv[1]
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    out = '<arg type="s" direction="out"/>' if mode == "signature" else ""
    node = Gio.DBusNodeInfo.new_for_xml(XML % {"out": out})
    conn.register_object(PATH, node.interfaces[0],
                         lambda *a: on_call(*a, mode), None, None)
    reply = conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "RequestName", GLib.Variant("(su)", (NAME, 4)),
                           None, Gio.DBusCallFlags.NONE, -1, None)
    assert reply.unpack()[0] == 1, "name taken"
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()

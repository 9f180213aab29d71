#!/usr/bin/python3
"""A stand-in for xdg-desktop-portal's global shortcuts on the session bus the environment
names. Prints one line per call it gets (register, create_session, list, bind, close), and
"registered ID TRIGGER" for every shortcut it really binds; reads commands from standard
input: "activate ID" emits Activated for that shortcut id in the last session,
"activate-other ID" the same for a session that is not the client's (both then print
"hud on|off", the client's HUD as its menu says), "rebind ID TRIGGER" is the user choosing
another key in the desktop's settings.
Options:
  --stored ID=TRIGGER  the user bound ID before: ListShortcuts names it
  --refuse             BindShortcuts answers "cancelled"
  --plasma             as KDE's portal 5.27: shortcuts are bound only from CreateSession's
                       "shortcuts" option (an existing binding kept), BindShortcuts binds
                       nothing and answers 0 with the shortcuts the session holds
  --ignore-session-shortcuts  with --plasma: CreateSession binds nothing either
  --silent METHOD      never sends the Response to METHOD
  --request-path root  every call returns "/" as its Request
  --request-path own   as an older portal: every Request on a path of its own choosing
  --malformed types    CreateSession answers 0 with a session_handle of type int32
  --malformed signature  CreateSession's Response has the body ("...",)"""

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
    def __init__(self, args):
        self.stored = dict(s.split("=", 1) for s in args.stored)
        self.refuse = args.refuse
        self.plasma = args.plasma
        self.ignore_session_shortcuts = args.ignore_session_shortcuts
        self.silent = args.silent
        self.request_paths = args.request_path
        self.malformed = args.malformed
        self.requests = 0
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
        if self.request_paths == "root":
            return "/"
        self.requests += 1
        token = options["handle_token"]
        if self.request_paths == "own":
            token = "t%d" % self.requests
        return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)

    def respond(self, sender, path, code, results, method, body=None):
        if self.silent == method or path == "/":
            return
        body = body or GLib.Variant("(ua{sv})", (code, results))

        def emit():
            self.conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                  body)
            return False
        GLib.idle_add(emit)

    def bind(self, shortcuts, trigger):
        """Binds what is not bound yet (a binding the user chose stays) and says so."""
        for sid, props in shortcuts:
            if sid not in self.stored:
                self.stored[sid] = trigger
                say("registered", sid, trigger)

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
            say("create_session", self.session,
                "shortcuts=" + ",".join(sid for sid, _ in options.get("shortcuts", [])))
            if self.plasma and not self.ignore_session_shortcuts:
                self.bind(options.get("shortcuts", []), "Meta+Alt+N")
            results = {"session_handle": GLib.Variant("s", self.session)}
            body = None
            if self.malformed == "types":
                results = {"session_handle": GLib.Variant("i", 7)}
            elif self.malformed == "signature":
                body = GLib.Variant("(s)", (self.session,))
            self.respond(sender, request, 0, results, method, body)
        elif method == "ListShortcuts":
            say("list", args[0])
            self.respond(sender, request, 0, {"shortcuts": self.shortcut_list(self.stored)},
                         method)
        elif method == "BindShortcuts":
            session, shortcuts, parent, _ = args
            for sid, props in shortcuts:
                say("bind", session, sid, props.get("preferred_trigger"),
                    "description=" + props.get("description", ""))
            if self.refuse:
                return self.respond(sender, request, 1, {}, method)
            if not self.plasma:
                # The desktop shows its own spelling of what it bound.
                self.bind(shortcuts, "Alt+Super+N")
            self.respond(sender, request, 0, {"shortcuts": self.shortcut_list(self.stored)},
                         method)

    def hud_state(self):
        """Whether the client's HUD is open, as its menu says. Asked on the connection the
        signal went out on, after it: the client has handled the signal when it answers."""
        try:
            self.conn.call_sync(self.client, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
                                GLib.Variant("(i)", (0,)), None, Gio.DBusCallFlags.NONE, 5000,
                                None)
            _, (_, _, children) = self.conn.call_sync(
                self.client, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000,
                None).unpack()
        except GLib.Error as e:
            return "unknown (%s)" % e.message
        for _, props, _ in children:
            if props.get("label") == "HUD anzeigen":
                return "on" if props.get("toggle-state") == 1 else "off"
        return "unknown"

    def on_command(self, channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[:1] == ["rebind"]:
            self.stored[words[1]] = words[2]
            say("rebound", words[1], words[2])
        if words[:1] in (["activate"], ["activate-other"]) and self.session:
            session = self.session if words[0] == "activate" else self.session + "_other"
            self.conn.emit_signal(self.client, PATH, "org.freedesktop.portal.GlobalShortcuts",
                                  "Activated",
                                  GLib.Variant("(osta{sv})", (session, words[1], 0, {})))
            self.conn.flush_sync(None)
            say("activated" if words[0] == "activate" else "activated-other", words[1])
            say("hud", self.hud_state())
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stored", action="append", default=[])
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--plasma", action="store_true")
    parser.add_argument("--ignore-session-shortcuts", action="store_true")
    parser.add_argument("--silent")
    parser.add_argument("--request-path", choices=("root", "own"))
    parser.add_argument("--malformed", choices=("types", "signature"))
    args = parser.parse_args()
    Portal(args)
    loop.run()


loop = GLib.MainLoop()
if __name__ == "__main__":
    main()

"""A private headless sway and the helpers the Wayland end-to-end tests need. sway refuses
to run as root, so under root it runs as nobody with a runtime folder of its own, and the
program under test (root) reaches that user's socket by its full path."""

import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from xsession import Failure, check, wait_for

BACKGROUND = "#336699"
# Bounds on waiting for sway: its start, and an IPC socket that refuses or is not there yet.
STARTUP_WAIT = 30
IPC_WAIT = 15
IPC_MAGIC = b"i3-ipc"
IPC_COMMAND = 0
IPC_GET_OUTPUTS = 3
IPC_GET_TREE = 4


def _receive(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise EOFError("sway closed the IPC connection")
        data += chunk
    return data


class SwayUnavailable(Exception):
    pass


class Sway:
    """A sway of our own. With `parent`, a sway nested in that one: its outputs are windows
    of the parent (WL-1, WL-2, ...), and closing such a window unplugs the output, which a
    headless output cannot do. `config` adds lines to its configuration (a bar, say).

    sway chooses its own display and IPC socket names and tells them, once it is ready, to a
    command it starts: nothing is guessed from the folder, and a busy machine only makes the
    wait longer. Every IPC call reconnects and retries a refused or missing socket for a
    bounded time, and says so clearly when sway has died."""

    def __init__(self, width=1280, height=800, parent=None, config=""):
        self.parent = parent
        self.runtime = parent.runtime if parent else tempfile.mkdtemp(prefix="lm-sway-")
        os.chmod(self.runtime, 0o700)
        self.name = "sway-nested" if parent else "sway"
        config_path = os.path.join(self.runtime, self.name + ".config")
        ready = os.path.join(self.runtime, self.name + ".ready")
        with open(config_path, "w") as f:
            f.write("output * resolution %dx%d bg %s solid_color\n" % (width, height, BACKGROUND))
            f.write("default_border none\nfocus_follows_mouse no\n")
            f.write(config + "\n")
            # Run once the compositor listens on both sockets; written whole, then renamed.
            f.write("exec printf '%%s\\n%%s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" > %s.part && "
                    "mv %s.part %s\n" % (ready, ready, ready))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "HOME": self.runtime}
        if parent:
            # Floating, each output window keeps the size asked for.
            parent.msg('for_window [app_id="wlroots"] floating enable')
            env.update(WLR_BACKENDS="wayland", WAYLAND_DISPLAY=parent.socket)
        command = ["sway", "-c", config_path]
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
            os.chown(config_path, nobody.pw_uid, nobody.pw_gid)
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        self.log_path = os.path.join(self.runtime, self.name + ".log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=self.log)
        try:
            names = wait_for(lambda: self._ready(ready), timeout=STARTUP_WAIT)
            if not isinstance(names, list):
                raise SwayUnavailable("sway did not start: " + (
                    self._ended() or "not ready after %d s" % STARTUP_WAIT))
            display, self.ipc = names
            self.socket = os.path.join(self.runtime, display)
            # Its outputs are there (the headless one, or the nested one's first window).
            check(wait_for(lambda: [o for o in self.outputs() if o["active"]],
                           timeout=STARTUP_WAIT), "sway shows no output")
        except BaseException:
            self.stop()
            raise

    def _ready(self, path):
        if self.process.poll() is not None:
            return "ended"
        try:
            with open(path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None
        return lines if len(lines) == 2 and all(lines) else None

    def _ended(self):
        """Why sway is gone, with the end of its log; None while it runs."""
        status = self.process.poll()
        if status is None:
            return None
        self.log.flush()
        with open(self.log_path, "rb") as f:
            tail = f.read()[-600:].decode(errors="replace").strip()
        return "sway ended with status %d: %s" % (status, tail)

    def unplug(self, output):
        """Closes a nested output's window in the parent: the output is gone."""
        self.parent.msg('[app_id="wlroots" title="^wlroots - %s$"] kill' % output)

    def env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # no X server at all: the panel must be native
        env["WAYLAND_DISPLAY"] = self.socket
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["SWAYSOCK"] = self.ipc
        return env

    def ipc_call(self, kind, payload=""):
        """One IPC message and its JSON reply. Only connecting is retried (a command that
        reached sway is never sent twice), until IPC_WAIT; a dead sway ends it at once."""
        body = payload.encode()
        deadline = time.monotonic() + IPC_WAIT
        while True:
            ended = self._ended()
            if ended:
                raise Failure(ended)
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            connection.settimeout(IPC_WAIT)
            try:
                connection.connect(self.ipc)
            except (FileNotFoundError, ConnectionRefusedError) as error:
                connection.close()
                if time.monotonic() > deadline:
                    raise Failure("no IPC connection to sway at %s after %d s: %s"
                                  % (self.ipc, IPC_WAIT, error))
                time.sleep(0.05)
                continue
            with connection:
                try:
                    connection.sendall(IPC_MAGIC + struct.pack("<II", len(body), kind) + body)
                    header = _receive(connection, len(IPC_MAGIC) + 8)
                    length, _ = struct.unpack_from("<II", header, len(IPC_MAGIC))
                    return json.loads(_receive(connection, length))
                except (OSError, EOFError) as error:
                    raise Failure("sway IPC %d %r: %s%s" % (
                        kind, payload, error, "; " + (self._ended() or "sway still runs")))

    def msg(self, *args):
        """A sway command (the words joined as swaymsg joins them); fails unless all of it
        succeeded."""
        command = " ".join(args)
        results = self.ipc_call(IPC_COMMAND, command)
        failed = [r.get("error", "?") for r in results if not r.get("success")]
        if failed:
            raise Failure("sway command %r: %s" % (command, "; ".join(failed)))

    def outputs(self):
        return self.ipc_call(IPC_GET_OUTPUTS)

    def window_titles(self):
        """The titles of the windows sway manages (a client's map can come before this)."""
        titles, nodes = [], [self.ipc_call(IPC_GET_TREE)]
        while nodes:
            node = nodes.pop()
            if node.get("type") in ("con", "floating_con") and node.get("name"):
                titles.append(node["name"])
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return titles

    def pointer(self, x, y):
        self.msg("seat", "seat0", "cursor", "set", str(x), str(y))

    def click(self, x, y):
        self.pointer(x, y)
        self.msg("seat", "seat0", "cursor", "press", "button1")
        self.msg("seat", "seat0", "cursor", "release", "button1")

    def screenshot(self, path, output=None):
        args = ["grim"] + (["-o", output] if output else []) + [path]
        result = subprocess.run(args, env=self.env(), capture_output=True, text=True)
        if result.returncode != 0:
            raise Failure("grim %s: %s%s" % (" ".join(args[1:]), result.stderr.strip(),
                                             "; " + (self._ended() or "sway still runs")))
        return path

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        if not self.parent:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class VirtualPointer:
    """A virtual pointer device on seat0, made over the bare wire protocol. A headless
    compositor has no input device, and a seat without one offers clients no pointer."""

    def __init__(self, sway):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(sway.socket)
        self._send(1, 1, struct.pack("<I", 2))  # wl_display.get_registry -> 2
        self._send(1, 0, struct.pack("<I", 3))  # wl_display.sync -> 3
        manager = None
        for sender, opcode, body in self._events_until(3):
            if sender == 2 and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                if interface == "zwlr_virtual_pointer_manager_v1":
                    manager = name
        check(manager is not None, "the compositor offers no virtual pointer")
        iface = b"zwlr_virtual_pointer_manager_v1\0"
        padded = iface + b"\0" * (-len(iface) % 4)
        # wl_registry.bind(name, interface, version 1, new id 4)
        self._send(2, 0, struct.pack("<II", manager, len(iface)) + padded +
                   struct.pack("<II", 1, 4))
        # zwlr_virtual_pointer_manager_v1.create_virtual_pointer(seat null, new id 5)
        self._send(4, 0, struct.pack("<II", 0, 5))
        self._send(1, 0, struct.pack("<I", 6))
        list(self._events_until(6))

    def _send(self, obj, opcode, body):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(body)) << 16) | opcode) + body)

    def _events_until(self, callback):
        data = b""
        while True:
            while len(data) >= 8:
                sender, word = struct.unpack_from("<II", data)
                size = word >> 16
                if len(data) < size:
                    break
                event = (sender, word & 0xFFFF, data[8:size])
                data = data[size:]
                if sender == callback:
                    return
                yield event
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failure("the compositor closed the virtual pointer's connection")
            data += chunk

    def close(self):
        self.sock.close()


CLICK_WINDOW = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="below")
w.connect("button-press-event",
          lambda _w, e: (print("press %d %d" % (e.x_root, e.y_root), flush=True), False)[1])
w.connect("map-event", lambda *_: (print("mapped", flush=True), False)[1])
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
"""


class ClickWindow:
    """A plain window under the panel that reports the presses that reach it."""

    def __init__(self, sway):
        env = sway.env()
        env["GDK_BACKEND"] = "wayland"
        self.out_path = os.path.join(tempfile.mkdtemp(prefix="lm-click-"), "out")
        self.out = open(self.out_path, "wb")
        env["NO_AT_BRIDGE"] = "1"
        # GTK's bindings come with the system's Python, whichever runs the tests.
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.process = subprocess.Popen([python, "-c", CLICK_WINDOW], env=env,
                                        stdout=self.out, stderr=subprocess.DEVNULL)
        check(wait_for(lambda: "mapped" in self.lines(), timeout=15),
              "the window below did not appear")

    def lines(self):
        with open(self.out_path) as f:
            return f.read().splitlines()

    def presses(self):
        return [l for l in self.lines() if l.startswith("press")]

    def close(self):
        self.process.kill()
        self.process.wait()
        self.out.close()
        shutil.rmtree(os.path.dirname(self.out_path), ignore_errors=True)


def bright_fraction(image, geometry, threshold):
    """Share of the area's pixels brighter than `threshold` (0..1 of full grey)."""
    out = subprocess.run(["convert", image, "-crop", geometry, "+repage", "-colorspace", "Gray",
                          "-threshold", "%g%%" % (threshold * 100), "-format", "%[fx:mean]",
                          "info:"], capture_output=True, text=True, check=True).stdout
    return float(out)


def dark_fraction(image, geometry):
    """Share of pixels that are the HUD's black, not what lies below it."""
    return 1 - bright_fraction(image, geometry, 0.08)


HUD = "560x124+360+0"
TOP_ROWS = "1280x140+0+0"
# The compositor draws its cursor into screenshots; an arrow is about 150 dark pixels, the
# collapsed strip alone would be 7800.
CURSOR = 200


def shot(sway, name, output=None):
    return sway.screenshot(os.path.abspath("e2e_wayland_%s.png" % name), output)


def expanded(sway, name="expanded"):
    image = shot(sway, name)
    return (dark_fraction(image, HUD) > 0.9 and
            dark_fraction(image, "1280x100+0+140") * 1280 * 100 < CURSOR)


def collapsed(sway, name="collapsed"):
    return dark_fraction(shot(sway, name), TOP_ROWS) * 1280 * 140 < CURSOR


def main(test):
    """Runs test(binary) under its own headless sway; exit 77 (skipped) only when sway cannot
    start at all."""
    if len(sys.argv) < 2:
        print("usage: %s LEDGEMETER_BINARY" % sys.argv[0], file=sys.stderr)
        return 2
    try:
        test(os.path.abspath(sys.argv[1]))
    except SwayUnavailable as reason:
        print("SKIP: %s" % reason)
        return 77
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("ok")
    return 0

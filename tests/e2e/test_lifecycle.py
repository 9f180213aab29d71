#!/usr/bin/python3
"""Start and end around what can go wrong outside the program: a session bus that accepts
and never answers (for the application and the remote switches), signals during the start,
the self-test's end while the sampler runs, and the X server going away under an open About
panel. Argument 1: the binary."""

import ctypes
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import tray_host  # noqa: E402
from tray_host import App, Watcher, check, failures, pump, wait_for  # noqa: E402
from xsession import Program, XServer  # noqa: E402
from xsession import wait_for as poll  # noqa: E402

BIN = tray_host.BIN
EXPANDED = (360, 0, 560, 124, True)
LOST_LINE = "ledgemeter: Verbindung zum X-Display verloren\n"
SANITIZER_WORDS = ("AddressSanitizer", "LeakSanitizer", "runtime error")
# Repeats of the checks whose faults show in some runs only (a signal's moment, the sampler's
# timing at the self-test's end): each fault showed in more than a third of the runs.
STARTS = 12
SELF_TESTS = 8


class HeldBus:
    """A socket that accepts bus connections and says nothing, like a frozen dbus-daemon.
    release() then joins every connection, held or new, to the real session bus."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "bus")
        self.address = "unix:path=" + self.path
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(8)
        self.held = []
        self.accepted = threading.Event()
        self.released = False
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            self.accepted.set()
            with self.lock:
                if self.released:
                    self._join(client)
                else:
                    self.held.append(client)

    def release(self):
        with self.lock:
            self.released = True
            for client in self.held:
                self._join(client)
            self.held = []

    @staticmethod
    def _join(client):
        target = os.environ["DBUS_SESSION_BUS_ADDRESS"].split(",")[0]
        kind, _, value = target.partition("=")
        bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        bus.connect(value if kind == "unix:path" else "\0" + value)

        def pipe(src, dst):
            try:
                while True:
                    data = src.recv(65536)
                    if not data:
                        break
                    dst.sendall(data)
            except OSError:
                pass
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        threading.Thread(target=pipe, args=(client, bus), daemon=True).start()
        threading.Thread(target=pipe, args=(bus, client), daemon=True).start()

    def close(self):
        self.server.close()


def sanitizer_report(text):
    return any(word in text for word in SANITIZER_WORDS)


def frozen_bus(server, folder):
    """HUD and hot key come up while the bus is silent; SIGTERM ends the program; the tray
    item appears once the bus answers."""
    bus = HeldBus(folder)
    watcher = Watcher()
    try:
        with Program(BIN, server, LEDGEMETER_NOTCH="200x32", LEDGEMETER_PIN="1",
                     DBUS_SESSION_BUS_ADDRESS=bus.address) as program:
            check(bus.accepted.wait(10), "frozen bus: the program never connected")
            window = program.window()
            if check(window, "frozen bus: no panel window"):
                check(wait_for(lambda: program.geometry(window) == EXPANDED, 10),
                      "frozen bus: the pinned HUD did not open")
                server.run("xdotool", "key", "super+alt+n")
                check(wait_for(lambda: program.geometry(window) != EXPANDED, 5),
                      "frozen bus: the hot key did not close the HUD")
            check(not watcher.registered, "frozen bus: an item registered through a silent bus")
            bus.release()
            check(wait_for(lambda: watcher.registered, 10),
                  "frozen bus: no tray item after the bus answered")

        # Silent for good: SIGTERM still ends it cleanly.
        still = HeldBus(tempfile.mkdtemp(dir=folder))
        with Program(BIN, server, DBUS_SESSION_BUS_ADDRESS=still.address) as program:
            check(still.accepted.wait(10), "frozen bus: the program never connected")
            check(program.window(), "frozen bus: no panel window")
            try:
                rc = program.terminate(timeout=10)
            except subprocess.TimeoutExpired:
                rc = "hang"
            check(rc == 0, "frozen bus: SIGTERM gave %r" % rc)
            err = program.stderr()
            check(not sanitizer_report(err), "frozen bus: " + err[-3000:])
        # The remote switches give up on it with one line (the timeout is only a safety net).
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=still.address)
        switches = [(flag, subprocess.Popen([BIN, flag], env=env, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True))
                    for flag in ("--toggle", "--toggle-pin", "--quit")]
        for flag, proc in switches:
            try:
                out, err = proc.communicate(timeout=60)
                rc = proc.returncode
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
                rc = "hang"
            check(rc == 1 and out == ""
                  and err == "ledgemeter: %s: der D-Bus-Sitzungsbus antwortet nicht\n" % flag,
                  "frozen bus: %s gave %r, %r" % (flag, rc, err[-3000:]))
        still.close()
    finally:
        bus.close()
        watcher.stop()


def has_socket(pid):
    try:
        return any(os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:")
                   for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


def early_signals(server):
    """SIGINT or SIGTERM at any moment of the start ends the program with status 0, here
    while the display is being opened and the first windows made."""
    died = []
    for i in range(STARTS):
        env = server.env()
        env["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="lm-early-")
        proc = subprocess.Popen([BIN], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # Wait until the program has its X connection: the loader and the display are done.
        poll(lambda: has_socket(proc.pid), 10, 0.0005)
        time.sleep(random.uniform(0, 0.03))
        proc.send_signal(signal.SIGINT if i % 2 else signal.SIGTERM)
        try:
            rc = proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            rc = "hang"
        if rc != 0:
            died.append(rc)
    check(not died, "early signals: %d of %d starts ended with %r" % (len(died), STARTS, died))


# ptrace(2) requests and options, and the mark of a system-call stop.
PTRACE_TRACEME, PTRACE_DETACH, PTRACE_SYSCALL, PTRACE_SETOPTIONS = 0, 17, 24, 0x4200
PTRACE_O_TRACESYSGOOD, PTRACE_O_EXITKILL = 0x1, 0x100000
SYSCALL_STOP = signal.SIGTRAP | 0x80
libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def trace_me():
    libc.ptrace(PTRACE_TRACEME, 0, None, None)


def signal_masks(pid):
    """(held, caught) of the process's main thread, as bit sets."""
    fields = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return int(fields["SigBlk"], 16), int(fields["SigCgt"], 16)


def signal_while_held(server, sig):
    """Steps the start from one system call to the next until the program holds `sig` but
    has no handler for it yet, sends it there and lets the program go on. Returns (held,
    status): whether that moment came, and how the program ended."""
    env = server.env()
    env["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="lm-held-")
    proc = subprocess.Popen([BIN], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=trace_me)
    bit = 1 << (sig - 1)
    held = False
    try:
        _, status = os.waitpid(proc.pid, 0)  # stopped at the exec
        if not os.WIFSTOPPED(status):
            return False, "no stop at the exec: %r" % status
        libc.ptrace(PTRACE_SETOPTIONS, proc.pid, None,
                    ctypes.c_void_p(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL))
        passed_on = 0
        while True:
            libc.ptrace(PTRACE_SYSCALL, proc.pid, None, ctypes.c_void_p(passed_on))
            passed_on = 0
            _, status = os.waitpid(proc.pid, 0)
            if not os.WIFSTOPPED(status):
                proc.returncode = os.waitstatus_to_exitcode(status)
                return False, proc.returncode
            if os.WSTOPSIG(status) != SYSCALL_STOP:
                passed_on = os.WSTOPSIG(status)  # a signal of the program's own
                continue
            blocked, caught = signal_masks(proc.pid)
            if caught & bit:
                break
            if blocked & bit:
                held = True
                os.kill(proc.pid, sig)
                break
        libc.ptrace(PTRACE_DETACH, proc.pid, None, ctypes.c_void_p(passed_on))
        return held, proc.wait(20)
    except subprocess.TimeoutExpired:
        return held, "hang"
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def held_signals(server):
    """A signal that comes while the program starts, before its handlers are in, waits for
    them and ends the start with status 0. Twice made certain: the signal is sent at the
    first system call at which the program holds it back (the moment the test waits for,
    stepping the start with ptrace), and one is already pending and held when the program
    starts (held by its parent)."""
    probe = subprocess.Popen(["true"], preexec_fn=trace_me)
    _, status = os.waitpid(probe.pid, 0)
    traceable = os.WIFSTOPPED(status)
    if traceable:
        libc.ptrace(PTRACE_DETACH, probe.pid, None, None)
    probe.wait()
    for sig in (signal.SIGTERM, signal.SIGINT):
        name = signal.Signals(sig).name
        if traceable:
            held, rc = signal_while_held(server, sig)
            check(held and rc == 0, "%s while held: held %r, status %r" % (name, held, rc))
        else:
            print("held signals: no ptrace here, %s only sent before the start" % name)
        env = server.env()
        env["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="lm-pending-")
        old = signal.pthread_sigmask(signal.SIG_BLOCK, {sig})
        try:
            proc = subprocess.Popen([BIN], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, old)
        proc.send_signal(sig)
        try:
            rc = proc.wait(20)
        except subprocess.TimeoutExpired:
            proc.kill()
            rc = "hang"
        check(rc == 0, "%s pending at the start: status %r" % (name, rc))


def self_test_end(server):
    """The self-test ends through the application: no sampling thread left running while
    the process is torn down (which the sanitizers report)."""
    for _ in range(SELF_TESTS):
        env = server.env()
        env.update({"XDG_CONFIG_HOME": tempfile.mkdtemp(prefix="lm-selftest-"),
                    "LEDGEMETER_SELFTEST": "0.6", "LEDGEMETER_PIN": "1",
                    "LEDGEMETER_NOTCH": "200x32"})
        run = subprocess.run([BIN], env=env, capture_output=True, text=True, timeout=60)
        lines = run.stdout.splitlines()
        if not check(run.returncode == 0 and len(lines) == 1 and not sanitizer_report(run.stderr),
                     "self-test end: status %r, %r, %s" % (run.returncode, lines,
                                                          run.stderr[-3000:])):
            return


def maps(pid, fragment):
    with open("/proc/%d/maps" % pid) as mapped:
        return fragment in mapped.read()


def maps_toolkit(pid):
    return maps(pid, "libgtk-3")


# GIO's loadable modules (GVfs's client among them, where GVfs is installed) are of no use
# to the program, also not to the dialogs.
GIO_MODULES = "/gio/modules/"


def display_lost(folder):
    """The X server going away gives one line and status 1, also with the About panel open
    (the toolkit's own connection sees the loss too)."""
    for about in (False, True):
        server = XServer()
        os.environ["DISPLAY"] = server.display
        watcher = Watcher()
        app = App(tempfile.mkdtemp(dir=folder), {"NO_AT_BRIDGE": "1"})
        try:
            if not check(wait_for(lambda: watcher.registered, 10), "display lost: no item"):
                continue
            if about:
                # The toolkit is loaded with the first dialog, not at start.
                check(not maps_toolkit(app.proc.pid),
                      "the toolkit was loaded before any dialog was shown")
                app.click(8)
                check(wait_for(lambda: server.run("xdotool", "search", "--onlyvisible",
                                                  "--name", "Ledge Meter",
                                                  check_status=False).strip(), 10),
                      "display lost: the About panel did not open")
                check(maps_toolkit(app.proc.pid), "the About panel showed, but the toolkit is not mapped")
            check(not maps(app.proc.pid, GIO_MODULES),
                  "a GIO module is loaded (About panel %s)" % ("open" if about else "closed"))
            pump(0.3)
            server.process.kill()
            server.process.wait()
            try:
                rc = app.proc.wait(10)
            except subprocess.TimeoutExpired:
                rc = "hang"
            err = app.proc.stderr.read()
            check(rc == 1 and err == LOST_LINE,
                  "display lost (About panel %s): status %r, stderr %r"
                  % ("open" if about else "closed", rc, err[-3000:]))
        finally:
            app.stop()
            watcher.stop()
            server.stop()


def main():
    tray_host.run_on_private_bus()
    folder = tempfile.mkdtemp(prefix="lm-lifecycle-")
    server = XServer()
    os.environ["DISPLAY"] = server.display
    try:
        frozen_bus(server, folder)
        early_signals(server)
        held_signals(server)
        self_test_end(server)
    finally:
        server.stop()
    display_lost(folder)
    if failures:
        sys.exit(1)
    print("lifecycle: all checks passed")


if __name__ == "__main__":
    main()

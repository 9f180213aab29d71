"""A private X server and the program running on it, for the end-to-end tests."""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "1280x800x24"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def voluntary_switches(pid):
    """Voluntary context switches of every thread of the process so far."""
    total = 0
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        with open(status) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def check_quiet(program, seconds, state):
    """No voluntary context switch of the program over `seconds` (after a second to settle):
    nothing wakes it while nothing is shown."""
    time.sleep(1.0)
    before = voluntary_switches(program.process.pid)
    time.sleep(seconds)
    switches = voluntary_switches(program.process.pid) - before
    print("voluntary context switches over %g s %s: %d" % (seconds, state, switches))
    check(switches == 0, "%d context switches over %g s %s" % (switches, seconds, state))


def wait_for(predicate, timeout=10.0, interval=0.05):
    """Polls until predicate() returns something true; returns it, or None at the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


class XServer:
    def __init__(self, screen=SCREEN, extra=()):
        # The server takes the first free display number itself and writes it to the pipe
        # once it accepts connections: no number is guessed, so runs beside each other and
        # other servers on the machine never collide.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
             "-nolisten", "tcp", "-noreset"] + list(extra),
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            reported = pipe.readline().strip()
        if not reported.isdigit():
            self.process.kill()
            self.process.wait()
            raise Failure("could not start Xvfb")
        self.display = ":" + reported.decode()

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        # Run inside a Wayland session, the program would take the compositor instead.
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, *args, check_status=True):
        result = subprocess.run(list(args), env=self.env(), capture_output=True, text=True)
        if check_status and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Screenshot:
    """The root window's pixels at one moment."""

    def __init__(self, server):
        out = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                             env=server.env(), capture_output=True, check=True).stdout
        self.width = int(SCREEN.split("x")[0])
        self.data = out

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])


def rgb(text):
    """"3366cc" as (0x33, 0x66, 0xcc)."""
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class TestClient:
    """The x_test_client helper beside the binary, holding a window or a pointer grab until
    release() or the end of the with block. `reply` holds what followed its "ready" (the
    window's id for a window)."""

    def __init__(self, binary, server, *args):
        helper = os.path.join(os.path.dirname(binary), "x_test_client")
        self.args = " ".join(map(str, args))
        self.process = subprocess.Popen([helper] + [str(a) for a in args], env=server.env(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.reply = self._ready("did not start")

    def _ready(self, what):
        words = self.process.stdout.readline().split()
        if not words or words[0] != "ready":
            self.process.kill()
            self.process.wait()
            raise Failure("x_test_client %s %s" % (self.args, what))
        return words[1:]

    def step(self, what):
        """Lets a client that works in steps take its next one and waits until it has."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        return self._ready(what)

    def release(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()


class PrivateBus:
    """A session bus of our own for the test's lifetime."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        check(self.address, "dbus-daemon gave no address")
        # For the files of the peers a test puts on the bus.
        self.folder = tempfile.mkdtemp(prefix="lm-bus-")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)


class Program:
    """The binary on the given server, with its own configuration directory."""

    def __init__(self, binary, server, **variables):
        self.server = server
        self.home = tempfile.mkdtemp(prefix="lm-e2e-")
        env = server.env()
        for name in list(env):
            if name.startswith("LEDGEMETER_"):
                del env[name]
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, "config")
        env["HOME"] = self.home
        # One instance runs per session bus, or per runtime folder without one: each test
        # program gets its own, so runs beside each other never meet (a test that wants a
        # bus passes DBUS_SESSION_BUS_ADDRESS).
        env["XDG_RUNTIME_DIR"] = self.home
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update({k: str(v) for k, v in variables.items()})
        self.stderr_path = os.path.join(self.home, "stderr")
        self.stderr_file = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)

    def stderr(self):
        with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()

    def window(self, timeout=10.0):
        """The panel's window id (mapped or not), or None."""
        def find():
            out = self.server.run("xdotool", "search", "--classname", "ledgemeter",
                                  check_status=False).split()
            return out[0] if out else None
        return wait_for(find, timeout)

    def geometry(self, window):
        """(x, y, width, height, mapped) as the X server sees the window."""
        info = self.server.run("xwininfo", "-id", window)
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        mapped = "IsViewable" in info
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"), mapped)

    def wait_geometry(self, window, expected, timeout=10.0):
        seen = [None]

        def matches():
            seen[0] = self.geometry(window)
            return seen[0] == expected
        if not wait_for(matches, timeout):
            raise Failure("window geometry %s, expected %s" % (seen[0], expected))

    def terminate(self, sig=signal.SIGTERM, timeout=10.0):
        self.process.send_signal(sig)
        return self.process.wait(timeout=timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr_file.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(test):
    """Runs test(binary) and turns the outcome into an exit status."""
    if len(sys.argv) < 2:
        print("usage: %s LEDGEMETER_BINARY" % sys.argv[0], file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool", "xwininfo", "xrandr", "import", "convert"):
        if shutil.which(tool) is None:
            print("FAIL: %s is not installed (scripts/install-deps installs it)" % tool,
                  file=sys.stderr)
            return 1
    try:
        test(os.path.abspath(sys.argv[1]))
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("ok")
    return 0

"""One instance per session: --help and --version without a display, value switches without
their value, the stored notch from --set-notch (and its removal while running), a second
start, --toggle and --quit over a private session bus, another program owning the
instance's name, and the lock file without a bus."""

import os
import shutil
import subprocess
import sys
import tempfile

from xsession import Failure, PrivateBus, Program, XServer, check, main, wait_for

COLLAPSED = (537, -3, 206, 38, True)
EXPANDED = (360, 0, 560, 124, True)
RUNNING = "Ledge Meter l\u00e4uft bereits"
HERE = os.path.dirname(os.path.abspath(__file__))


def run(binary, args, env, timeout=20):
    return subprocess.run([binary] + args, env=env, capture_output=True, text=True,
                          timeout=timeout)


def bare_env(home, **extra):
    """No display, no bus, no switches: only what the test gives."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LEDGEMETER_") and k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
    env.update(extra)
    return env


def check_command_line(binary, home):
    env = bare_env(home)
    for args in (["--help"], ["--toggle", "--help"]):
        result = run(binary, args, env)
        check(result.returncode == 0, "%s exit %d" % (args, result.returncode))
        check("--set-notch" in result.stdout and "LEDGEMETER_NOTCH" in result.stdout,
              "%s printed %r" % (args, result.stdout))
    result = run(binary, ["--version"], env)
    check(result.returncode == 0 and result.stdout.startswith("ledgemeter ")
          and result.stdout.count("\n") == 1, "--version: %r" % (result,))
    for flag in ("--sample", "--snapshot", "--set-notch"):
        result = run(binary, [flag], env)
        check(result.returncode == 2, "%s alone: exit %d" % (flag, result.returncode))
        check(result.stderr.startswith("ledgemeter: %s braucht einen Wert" % flag)
              and "Aufruf:" in result.stderr, "%s alone wrote %r" % (flag, result.stderr))
        check(result.stdout == "", "%s alone printed %r" % (flag, result.stdout))
    result = run(binary, ["--toggle"], env)
    check(result.returncode == 1 and result.stderr.count("\n") == 1
          and "D-Bus-Sitzungsbus" in result.stderr, "--toggle without a bus: %r" % (result,))
    result = run(binary, ["--set-notch", "wide"], env)
    check(result.returncode == 2 and result.stderr.count("\n") == 1, "--set-notch wide: %r" % (result,))


def check_on_bus(binary, x, home):
    bus = PrivateBus()
    try:
        env = bare_env(home, DBUS_SESSION_BUS_ADDRESS=bus.address)
        result = run(binary, ["--toggle"], env)
        check(result.returncode == 1 and result.stderr == "ledgemeter: Ledge Meter l\u00e4uft nicht\n",
              "--toggle with none running: %r" % (result,))

        result = run(binary, ["--set-notch", "200x32"], env)
        check(result.returncode == 0 and result.stdout == "notch=200x32 gespeichert\n",
              "--set-notch: %r" % (result,))

        # A start with nothing in the environment finds the stored notch.
        with Program(binary, x, XDG_CONFIG_HOME=env["XDG_CONFIG_HOME"],
                     DBUS_SESSION_BUS_ADDRESS=bus.address) as program:
            window = program.window()
            check(window, "no panel with the stored notch")
            program.wait_geometry(window, COLLAPSED)

            second = run(binary, [], dict(env, DISPLAY=x.display))
            check(second.returncode == 0 and second.stderr == RUNNING + "\n",
                  "second start: %r" % (second,))
            check(program.process.poll() is None, "the first instance ended")
            windows = x.run("xdotool", "search", "--classname", "ledgemeter", check_status=False).split()
            check(len(windows) == 1, "windows after a second start: %r" % windows)

            for args, geometry in ((["--toggle"], EXPANDED), (["--toggle"], COLLAPSED),
                                   (["--toggle-pin"], EXPANDED)):
                result = run(binary, args, env)
                check(result.returncode == 0 and result.stderr == "", "%s: %r" % (args, result))
                program.wait_geometry(window, geometry)

            # The running instance follows the stored setting.
            run(binary, ["--set-notch", "none"], env)
            check(wait_for(lambda: not program.geometry(window)[4], 5), "the panel stayed after 'none'")
            run(binary, ["--set-notch", "200x32"], env)
            program.wait_geometry(window, COLLAPSED)

            result = run(binary, ["--quit"], env)
            check(result.returncode == 0, "--quit: %r" % (result,))
            status = program.process.wait(timeout=10)
            check(status == 0, "exit status %d after --quit" % status)
            check(RUNNING not in program.stderr(), "the first instance wrote %r" % program.stderr())
    finally:
        bus.close()


def check_foreign_owner(binary, home):
    """Whatever else owns the instance's name is a peer like any other: its error text
    reaches the terminal as one bounded line of plain text, a reply of another type is no
    success, silence gets a German line, and one that leaves on --quit has quit."""
    bus = PrivateBus()
    try:
        env = bare_env(home, DBUS_SESSION_BUS_ADDRESS=bus.address)
        for mode, flag, status, expected in (
                ("escapes", "--toggle", 1, None),
                ("signature", "--toggle-pin", 1,
                 "ledgemeter: --toggle-pin: unerwartete Antwort vom Typ (s)\n"),
                ("signature", "--quit", 1, "ledgemeter: --quit: unerwartete Antwort vom Typ (s)\n"),
                ("silent", "--toggle", 1, "ledgemeter: --toggle: Ledge Meter antwortet nicht\n"),
                ("vanish", "--quit", 0, "")):
            owner = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_owner.py"), mode],
                                     env=env, stdout=subprocess.PIPE, text=True)
            try:
                check(owner.stdout.readline() == "ready\n", "fake owner %s did not start" % mode)
                result = run(binary, [flag], env, timeout=60)
            finally:
                owner.kill()
                owner.wait()
            what = "%s owner, %s: %r" % (mode, flag, result)
            check(result.returncode == status and result.stdout == "", what)
            if expected is not None:
                check(result.stderr == expected, what)
                continue
            line = result.stderr
            check(line.startswith("ledgemeter: --toggle: [2J ]0;pwned erste Zeile zweite Zeile x")
                  and line.endswith("\u2026\n") and line.count("\n") == 1
                  and not any(ord(c) < 0x20 for c in line[:-1]) and len(line) < 240, what)
    finally:
        bus.close()


def check_lock_file(binary, x, home):
    with Program(binary, x, LEDGEMETER_NOTCH="200x32", XDG_RUNTIME_DIR=home) as program:
        check(program.window(), "no panel without a bus")
        second = run(binary, [], bare_env(home, DISPLAY=x.display))
        check(second.returncode == 0 and second.stderr == RUNNING + "\n",
              "second start without a bus: %r" % (second,))
        status = program.terminate()
        check(status == 0, "exit status %d" % status)
    # The lock goes with its process.
    with Program(binary, x, LEDGEMETER_NOTCH="200x32", XDG_RUNTIME_DIR=home,
                 LEDGEMETER_SELFTEST="1") as program:
        status = program.process.wait(timeout=20)
        check(status == 0 and RUNNING not in program.stderr(),
              "a start after the first ended: %d %r" % (status, program.stderr()))
    # A lock that is a link is not followed: the start goes on and says once why a second
    # instance may start beside it.
    folder = tempfile.mkdtemp(dir=home)
    target = os.path.join(folder, "target")
    os.symlink(target, os.path.join(folder, "ledgemeter.lock"))
    with Program(binary, x, LEDGEMETER_NOTCH="200x32", XDG_RUNTIME_DIR=folder,
                 LEDGEMETER_SELFTEST="1") as program:
        status = program.process.wait(timeout=20)
        err = program.stderr()
        check(status == 0 and err.count("eine zweite Instanz kann starten") == 1
              and "symbolischer Link" in err, "a start with a lock link: %d %r" % (status, err))
        check(not os.path.lexists(target), "the lock link's target was created")


def test(binary):
    if shutil.which("dbus-daemon") is None:
        raise Failure("dbus-daemon is not installed (scripts/install-deps installs it)")
    home = tempfile.mkdtemp(prefix="lm-instance-")
    try:
        check_command_line(binary, home)
        check_foreign_owner(binary, home)
        with XServer() as x:
            check_on_bus(binary, x, home)
            check_lock_file(binary, x, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    raise SystemExit(main(test))

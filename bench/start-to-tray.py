#!/usr/bin/python3
"""Milliseconds from starting the program to its tray item's registration, the moment a tray
shows the icon. Runs by hand, not in CI:
    bench/start-to-tray.py [BINARY [RUNS]]        (build/ledgemeter, 20 runs)
BEFORE=OTHER_BINARY starts the other build in turn with this one, so that both see the same
load. Each run has a fresh configuration folder; all share one Xvfb of their own and one
private session bus, where this script is the StatusNotifierWatcher and notes the time of the
RegisterStatusNotifierItem call. The clock starts just before the process is spawned, so a
bare binary's exec is part of every figure: the script ends with two floors, an empty C
program and one loading the program's shared libraries. Needs Xvfb, dbus-daemon, python3-gi
and a C compiler.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def private_session(work):
    """An Xvfb and a session bus of our own; returns their processes."""
    display = 90
    while os.path.exists("/tmp/.X%d-lock" % display):
        display += 1
    xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus_path = os.path.join(work, "bus")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--address=unix:path=" + bus_path,
                            "--nofork", "--nopidfile"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists("/tmp/.X11-unix/X%d" % display) and os.path.exists(bus_path):
            break
        time.sleep(0.02)
    else:
        sys.exit("start-to-tray: Xvfb or dbus-daemon did not start")
    os.environ["DISPLAY"] = ":%d" % display
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus_path
    os.environ.pop("WAYLAND_DISPLAY", None)
    return [xvfb, bus]


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(HERE, "..", "build", "ledgemeter"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    builds = [("now", binary)]
    if os.environ.get("BEFORE"):
        builds.append(("before", os.path.realpath(os.environ["BEFORE"])))
    work = tempfile.mkdtemp(prefix="lm-tray-start-")
    helpers = private_session(work)
    try:
        # The end-to-end tests' own watcher, on the private bus set up above.
        sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
        import tray_host

        watcher = tray_host.Watcher()
        tray_host.pump(0.5)

        figures = {name: [] for name, _ in builds}
        for run in range(runs):
            for name, path in builds:
                home = tempfile.mkdtemp(dir=work)
                env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                           XDG_RUNTIME_DIR=home, LEDGEMETER_NOTCH="200x32")
                watcher.registered.clear()
                start = time.monotonic()
                proc = subprocess.Popen([path], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                while not watcher.registered and time.monotonic() - start < 10:
                    tray_host.pump()
                    time.sleep(0.0002)
                if watcher.registered:
                    figures[name].append((watcher.registered[0][0] - start) * 1000)
                else:
                    print("start-to-tray: %s registered no item in 10 s" % name, file=sys.stderr)
                proc.terminate()
                proc.wait()
                time.sleep(0.2)
            print("run %d: %s" % (run + 1, ", ".join(
                "%s %.1f ms" % (n, figures[n][-1]) for n, _ in builds if figures[n])), flush=True)

        # Floors: an empty C program, and one that loads the same shared libraries as the
        # program (the dynamic loader's share of every start).
        bare = os.path.join(work, "bare")
        with open(bare + ".c", "w") as source:
            source.write("int main(void) { return 0; }\n")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                            subprocess.run(["readelf", "-d", binary], capture_output=True,
                                           text=True).stdout)
        floors = [("BARE", []), ("SAME LIBRARIES", ["-Wl,--no-as-needed"] +
                                 ["-l:" + lib for lib in needed])]
        for label, flags in floors:
            if subprocess.run(["cc", "-O2", "-o", bare, bare + ".c"] + flags).returncode != 0:
                continue
            spawns = []
            for _ in range(runs):
                start = time.monotonic()
                subprocess.run([bare])
                spawns.append((time.monotonic() - start) * 1000)
            print("%s: an empty C program%s, spawn to exit: median %.1f ms"
                  % (label, " loading the program's %d libraries and theirs" % len(needed) if flags else "",
                     statistics.median(spawns)))
        for name, _ in builds:
            values = figures[name]
            if values:
                print("%-6s start to tray item registered: median %.1f ms, min %.1f ms (%d runs)"
                      % (name, statistics.median(values), min(values), len(values)))
    finally:
        for proc in helpers:
            proc.terminate()
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

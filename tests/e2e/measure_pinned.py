"""Measures the running program with the HUD pinned open: processor share over 20 s (all
threads, from /proc/PID/task/*/schedstat) and RssAnon + VmSwap. Not a ctest; run by hand:
    python3 tests/e2e/measure_pinned.py build/ledgemeter"""

import glob
import sys
import time

from xsession import Program, XServer, check, main

SECONDS = 20


def cpu_ns(pid):
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        with open(path) as f:
            total += int(f.read().split()[0])
    return total


def footprint_kb(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("RssAnon", "VmSwap"):
                values[name] = int(rest.split()[0])
    return values.get("RssAnon", 0) + values.get("VmSwap", 0)


def measure(binary):
    with XServer() as x, Program(binary, x, LEDGEMETER_NOTCH="200x32",
                                 LEDGEMETER_PIN="1") as program:
        window = program.window()
        check(window, "no panel window appeared")
        program.wait_geometry(window, (360, 0, 560, 124, True))
        time.sleep(3)
        pid = program.process.pid
        start = cpu_ns(pid)
        time.sleep(SECONDS)
        used = cpu_ns(pid) - start
        print("cpu share over %d s: %.4f %% of one core" % (SECONDS, used / (SECONDS * 1e9) * 100))
        print("RssAnon + VmSwap: %d kB" % footprint_kb(pid))
        program.terminate()


if __name__ == "__main__":
    sys.exit(main(measure))

"""Where the threads of a process are blocked, from /proc/PID/task/*/syscall. A test that
wants a program idle waits for that state (every thread blocked in a system call that has
no deadline) instead of sleeping a while and hoping the program got there."""

import glob
import os
import platform
import time


def _int_arg(index):
    """A timeout in milliseconds passed as an int: none when negative."""
    return lambda args: (args[index] & 0xFFFFFFFF) < 0x80000000


def _pointer_arg(index):
    """A timeout passed by address: none when the address is null."""
    return lambda args: args[index] != 0


def _futex(args):
    # The wait operations (FUTEX_WAIT, _BITSET, _REQUEUE_PI) wait for ever without a
    # timeout; the private and clock flags do not change that.
    return args[3] != 0


def _never(args):
    return False


def _always(args):
    return True


# System call number -> (name, whether these arguments carry a deadline).
_CALLS = {
    "x86_64": {
        0: ("read", _never),
        7: ("poll", _int_arg(2)),
        23: ("select", _pointer_arg(4)),
        35: ("nanosleep", _always),
        45: ("recvfrom", _never),
        47: ("recvmsg", _never),
        61: ("wait4", _never),
        202: ("futex", _futex),
        230: ("clock_nanosleep", _always),
        232: ("epoll_wait", _int_arg(3)),
        270: ("pselect6", _pointer_arg(4)),
        271: ("ppoll", _pointer_arg(2)),
        281: ("epoll_pwait", _int_arg(3)),
        441: ("epoll_pwait2", _pointer_arg(3)),
        449: ("futex_waitv", _pointer_arg(3)),
    },
    "aarch64": {
        22: ("epoll_pwait", _int_arg(3)),
        63: ("read", _never),
        72: ("pselect6", _pointer_arg(4)),
        73: ("ppoll", _pointer_arg(2)),
        98: ("futex", _futex),
        101: ("nanosleep", _always),
        115: ("clock_nanosleep", _always),
        207: ("recvfrom", _never),
        212: ("recvmsg", _never),
        260: ("wait4", _never),
        441: ("epoll_pwait2", _pointer_arg(3)),
        449: ("futex_waitv", _pointer_arg(3)),
    },
}


def _thread_name(pid, tid):
    try:
        with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
            return f.read().strip()
    except OSError:
        return "?"


def not_idle(pid):
    """The threads of `pid` that are not blocked without a deadline, each as
    "name(tid): what it does"; empty when the whole process waits only for events."""
    calls = _CALLS.get(platform.machine(), {})
    found = []
    for path in glob.glob("/proc/%d/task/*/syscall" % pid):
        tid = path.split("/")[4]
        try:
            with open(path) as f:
                fields = f.read().split()
        except OSError:
            continue  # the thread ended
        what = None
        if not fields or fields[0] == "running":
            what = "running"
        elif fields[0] == "-1":
            what = "blocked outside a system call"
        else:
            number = int(fields[0])
            args = [int(a, 16) for a in fields[1:7]]
            name, has_deadline = calls.get(number, ("system call %d" % number, _always))
            if has_deadline(args):
                what = "in %s with a deadline" % name
        if what:
            found.append("%s(%s): %s" % (_thread_name(pid, tid), tid, what))
    return sorted(found)


def wait_idle(pid, timeout=30.0):
    """Waits until every thread of `pid` is blocked without a deadline. Returns an empty list,
    or what kept it from that state at the timeout (which only ends a failing test)."""
    deadline = time.monotonic() + timeout
    while True:
        busy = not_idle(pid)
        if not busy or time.monotonic() > deadline:
            return busy
        time.sleep(0.05)

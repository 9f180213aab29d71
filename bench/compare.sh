#!/usr/bin/env bash
# What the program costs beside conky showing the same four values once a second. Runs by
# hand, not in CI:
#   bench/compare.sh [BINARY [WINDOWS [SECONDS]]]      (build/ledgemeter, 9 windows of 60 s)
# Each process gets an Xvfb of its own (displays :60 up, DISPLAY_BASE=N moves them), each
# instance of the program its own private session bus and configuration folder:
#   conky    bench/conky.conf in its own X window
#   pinned   LEDGEMETER_PIN=1 LEDGEMETER_NOTCH=200x32
#   readout  HUD collapsed, the tray's live text on (menuBarReadout=true in its settings)
#   idle     HUD collapsed, readout off
#   floor    bench/readout-floor.c: the same kernel reads and thread hand-over, nothing shown
# All run at once, so every window measures them under the same load. Per window: the share
# of one core (all threads, /proc/PID/task/*/schedstat), voluntary context switches per
# second (all threads; the involuntary ones measure the machine's load rather than the
# program) and RssAnon + VmSwap at the window's end; printed
# as medians with the ratios the goals are stated in.
# BEFORE=OTHER_BINARY runs that build's pinned, readout and idle beside, for before-and-after
# figures from the same windows. SELFTEST=S then runs each build's pinned self-test for S s,
# alone, once the windows' processes have ended.
# SETTLE=S: seconds between start and the first window (20).
# Needs Xvfb, dbus-daemon, conky (conky-std) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build/ledgemeter}")
windows=${2:-9}
seconds=${3:-60}
base=${DISPLAY_BASE:-60}
for tool in Xvfb dbus-daemon conky python3; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lm-compare.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

next_display=$base
# Starts an Xvfb on the next free display number; sets $display.
start_x() {
    while [ -e "/tmp/.X$next_display-lock" ]; do next_display=$((next_display + 1)); done
    display=:$next_display
    next_display=$((next_display + 1))
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && return 0
        sleep 0.05
    done
    echo "compare.sh: Xvfb $display did not start" >&2
    exit 1
}

# start_program NAME BINARY READOUT(true|false) [VARIABLE=VALUE...]: one instance of the
# program with its own X server, bus and configuration; its pid goes to $work/NAME.pid.
start_program() {
    local name=$1 bin=$2 readout=$3
    shift 3
    local home=$work/$name
    mkdir -p "$home/config/ledgemeter"
    printf '[ledgemeter]\nmenuBarReadout=%s\n' "$readout" >"$home/config/ledgemeter/settings.ini"
    start_x
    dbus-daemon --session --address="unix:path=$home/bus" --nofork --nopidfile \
        >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -S "$home/bus" ] && break; sleep 0.05; done
    env -u WAYLAND_DISPLAY -u LEDGEMETER_PIN -u LEDGEMETER_NOTCH -u LEDGEMETER_SELFTEST \
        DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home" DBUS_SESSION_BUS_ADDRESS="unix:path=$home/bus" \
        LEDGEMETER_NOTCH=200x32 "$@" "$bin" >/dev/null 2>"$home/stderr" &
    pids+=($!)
    echo $! >"$work/$name.pid"
}

start_conky() {
    local iface=""
    for dev in /sys/class/net/*; do
        # The program counts only links that are not virtual; conky watches the first one.
        [ -e "/sys/devices/virtual/net/${dev##*/}" ] || { iface=${dev##*/}; break; }
    done
    sed "s/@IFACE@/${iface:-lo}/g" "$here/conky.conf" >"$work/conky.conf"
    start_x
    DISPLAY="$display" conky -q -c "$work/conky.conf" >/dev/null 2>"$work/conky.stderr" &
    pids+=($!)
    echo $! >"$work/conky.pid"
}

names=(conky pinned readout idle)
start_conky
# The floor under every mode that samples: the same kernel reads and hand-over between two
# threads once a second, in C, with nothing shown (bench/readout-floor.c).
if command -v cc >/dev/null &&
    cc -O2 -pthread -o "$work/readout-floor" "$here/readout-floor.c"; then
    "$work/readout-floor" 100000 &
    pids+=($!)
    echo $! >"$work/floor.pid"
    names+=(floor)
fi
start_program pinned "$binary" false LEDGEMETER_PIN=1
start_program readout "$binary" true
start_program idle "$binary" false
if [ -n "${BEFORE:-}" ]; then
    before=$(realpath "$BEFORE")
    names+=(before-pinned before-readout before-idle)
    start_program before-pinned "$before" false LEDGEMETER_PIN=1
    start_program before-readout "$before" true
    start_program before-idle "$before" false
fi
# Start-up, the first expansion and font loading are not part of the steady state, nor are
# the helper threads that end a few seconds after.
sleep "${SETTLE:-20}"

args=()
for name in "${names[@]}"; do args+=("$name=$(cat "$work/$name.pid")"); done
echo "$windows windows of $seconds s; $binary${BEFORE:+ (before: $before)}"
python3 - "$windows" "$seconds" "${args[@]}" <<'EOF'
import glob, statistics, sys, time

windows, seconds = int(sys.argv[1]), float(sys.argv[2])
procs = [(a.split("=")[0], int(a.split("=")[1])) for a in sys.argv[3:]]

def counters(pid):
    """{thread: (nanoseconds on a processor, context switches)} of every live thread."""
    tasks = {}
    for task in glob.glob("/proc/%d/task/*" % pid):
        try:
            with open(task + "/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(task + "/status") as f:
                switches = sum(int(line.split()[1]) for line in f
                               if line.startswith("voluntary_ctxt"))
        except OSError:
            continue  # a thread that ended meanwhile
        tasks[task] = (ns, switches)
    return tasks

def delta(before, after):
    # A thread born in the window counts from zero; one that ended in it is lost, which
    # the settling time before the first window keeps rare.
    ns = sum(v[0] - before.get(t, (0, 0))[0] for t, v in after.items())
    sw = sum(v[1] - before.get(t, (0, 0))[1] for t, v in after.items())
    return ns, sw

def footprint_mb(pid):
    kb = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("RssAnon:", "VmSwap:")):
                kb += int(line.split()[1])
    return kb / 1024

rows = {name: [] for name, _ in procs}
for w in range(windows):
    start = {name: (counters(pid), time.monotonic()) for name, pid in procs}
    time.sleep(seconds)
    line = []
    for name, pid in procs:
        before, t0 = start[name]
        ns, sw = delta(before, counters(pid))
        dt = time.monotonic() - t0
        rows[name].append((ns / dt / 1e7, sw / dt, footprint_mb(pid)))
        line.append("%s %.3f%%" % (name, rows[name][-1][0]))
    print("window %d: %s" % (w + 1, ", ".join(line)), flush=True)

med = {name: [statistics.median(v[i] for v in rows[name]) for i in range(3)]
       for name in rows}
print("\n%-15s %12s %12s %16s" % ("medians", "% of a core", "switches/s", "RssAnon+VmSwap"))
for name, _ in procs:
    cpu, sw, mb = med[name]
    print("%-15s %12.4f %12.2f %13.2f MB" % (name, cpu, sw, mb))

def ratio(a, b):
    return med[a][0] / med[b][0] if med[b][0] > 0 else float("inf")

print()
for prefix in ("", "before-"):
    if prefix + "pinned" not in med:
        continue
    label = "before" if prefix else "now"
    print("%-7s pinned / conky %.2fx (goal <= 0.5), readout / pinned %.2fx (goal <= 0.3)"
          % (label, ratio(prefix + "pinned", "conky"), ratio(prefix + "readout", prefix + "pinned")))
    if "floor" in med:
        print("%-7s pinned / floor %.2fx, readout / floor %.2fx (floor / pinned %.2fx)"
              % (label, ratio(prefix + "pinned", "floor"), ratio(prefix + "readout", "floor"),
                 ratio("floor", prefix + "pinned")))
if "before-pinned" in med:
    print("pinned now / before %.2fx, readout now / before %.2fx"
          % (ratio("pinned", "before-pinned"), ratio("readout", "before-readout")))
EOF

for name in "${names[@]}"; do
    kill -0 "$(cat "$work/$name.pid")" 2>/dev/null || echo "compare.sh: $name ended early" >&2
done

if [ -n "${SELFTEST:-}" ]; then
    # Alone: with the windows' processes still running, a self-test measures their load.
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
    for bin in "$binary" ${BEFORE:+"$before"}; do
        home=$work/selftest
        rm -rf "$home"
        mkdir -p "$home/config"
        start_x
        echo "self-test $bin:"
        env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$home" \
            XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" LEDGEMETER_NOTCH=200x32 \
            LEDGEMETER_PIN=1 LEDGEMETER_SELFTEST="$SELFTEST" "$bin" 2>&1 | tail -1
    done
fi

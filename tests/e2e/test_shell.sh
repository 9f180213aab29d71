#!/usr/bin/env bash
# The application shell end to end: tray item and menu over a private session bus with a
# test watcher of our own, the hot key and the self-test on a private X server, and the
# login check mode on a temporary configuration folder. Argument 1: the binary.
set -u
bin=$(realpath "${1:?path of the ledgemeter binary}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- login check mode: headless, no bus, no display ---
export XDG_CONFIG_HOME=$work/config
dash=$'\u2013'
out=$(env -u DISPLAY "$bin" --login-status); rc=$?
[ "$rc" -eq 0 ] || fail "--login-status exit $rc"
expected="Status vorher: nicht registriert
Bundle: $bin"
[ "$out" = "$expected" ] || fail "--login-status printed: $out"

out=$(env -u DISPLAY "$bin" --login-register); rc=$?
[ "$rc" -eq 0 ] || fail "--login-register exit $rc"
expected="Status vorher: nicht registriert
Bundle: $bin
register() erfolgreich $dash Status: aktiv
wieder entfernt, Status: nicht registriert"
[ "$out" = "$expected" ] || fail "--login-register printed: $out"
[ ! -e "$XDG_CONFIG_HOME/autostart/ledgemeter.desktop" ] || fail "the entry was left behind"

# A registration that cannot be written: four lines, the reason and the error's domain and
# code, status 1.
rm -rf "$XDG_CONFIG_HOME/autostart" && touch "$XDG_CONFIG_HOME/autostart"
out=$(env -u DISPLAY "$bin" --login-register); rc=$?
[ "$rc" -eq 1 ] || fail "refused --login-register exit $rc"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 4 ] || fail "refused --login-register: $out"
printf '%s\n' "$out" | sed -n 3p | grep -q '^register() fehlgeschlagen: .' || fail "no failure line: $out"
printf '%s\n' "$out" | sed -n 4p | grep -Eq '^NSDomain: g-file-error-quark code [0-9]+$' || fail "no domain line: $out"
rm -f "$XDG_CONFIG_HOME/autostart"

# A present, enabled entry reads as active.
"$bin" --login-register >/dev/null
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nType=Application\nExec="%s"\n' "$bin" > "$XDG_CONFIG_HOME/autostart/ledgemeter.desktop"
[ "$("$bin" --login-status | head -1)" = "Status vorher: aktiv" ] || fail "present entry is not active"
rm -rf "$XDG_CONFIG_HOME/autostart"
unset XDG_CONFIG_HOME

# --- a private X server on a display number it picks itself ---
# It writes the number to the pipe once it accepts connections (end of file if it fails).
xfifo=$work/display
mkfifo "$xfifo"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$xfifo" >/dev/null 2>&1 &
xpid=$!
n=
read -r -t 60 n < "$xfifo" || true
rm -f "$xfifo"
[[ "$n" =~ ^[0-9]+$ ]] || { echo "FAIL: no X server"; exit 1; }
export DISPLAY=":$n"

dbus-run-session -- /usr/bin/python3 "$here/tray_host.py" "$bin" 2>&1 | grep -v 'Failed to set fd limit'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "tray host scenarios"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "shell e2e: all checks passed"

#!/usr/bin/env bash
# The snapshot switch headless: file, line, exit status, failures. Argument 1: the binary.
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Width and height from the PNG header (IHDR starts at byte 16).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }
is_png() { [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = "89504e470d0a1a0a" ]; }

# A relative path, no display at all: written relative to the current directory.
mkdir sub
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --snapshot sub/hud.png 2>err.txt); rc=$?
[ "$rc" -eq 0 ] || fail "relative path: exit $rc"
[ "$out" = "snapshot: sub/hud.png (1120x258)" ] || fail "relative path: stdout '$out'"
[ ! -s err.txt ] || fail "relative path: stderr '$(cat err.txt)'"
is_png sub/hud.png || fail "relative path: not a PNG"
[ "$(png_size sub/hud.png)" = "1120x258" ] || fail "size $(png_size sub/hud.png)"

# An unreachable display changes nothing: the mode never connects.
DISPLAY=:99999 "$bin" --snapshot "$work/abs.png" >/dev/null 2>err.txt || fail "with a dead DISPLAY: $(cat err.txt)"

# An existing file is replaced by a complete image.
head -c 5000000 /dev/zero > old.png
"$bin" --snapshot old.png >/dev/null 2>&1 || fail "replace: exit $?"
is_png old.png && [ "$(png_size old.png)" = "1120x258" ] || fail "replace: old contents left"
[ "$(stat -c %s old.png)" -lt 5000000 ] || fail "replace: file not truncated to the new image"

# A missing directory: status 1, one line on stderr, nothing on stdout, nothing left over.
out=$("$bin" --snapshot "$work/missing/hud.png" 2>err.txt); rc=$?
[ "$rc" -eq 1 ] || fail "missing dir: exit $rc"
[ -z "$out" ] || fail "missing dir: stdout '$out'"
[ "$(wc -l < err.txt)" -eq 1 ] || fail "missing dir: $(wc -l < err.txt) stderr lines"
grep -q '^snapshot: .*missing/hud.png' err.txt || fail "missing dir: stderr '$(cat err.txt)'"

# The target is a directory: status 1 and no temporary file left beside it.
mkdir taken
"$bin" --snapshot taken 2>err.txt >/dev/null; rc=$?
[ "$rc" -eq 1 ] || fail "directory target: exit $rc"

# Always RGBA (colour type 6 at byte 25), though every pixel of the panel is opaque.
[ "$(od -An -tu1 -j25 -N1 sub/hud.png | tr -d ' ')" = "6" ] || fail "colour type is not RGBA"

# Piped through /dev/stdout: the image goes down the pipe, the pipe stays a pipe.
kind=$("$bin" --snapshot /dev/stdout 2>err.txt | file -)
[ "$kind" = "/dev/stdin: PNG image data, 1120 x 258, 8-bit/color RGBA, non-interlaced" ] ||
    fail "/dev/stdout: '$kind' ($(cat err.txt))"
# Nothing follows the image on standard output (it ends with the IEND chunk); the line is on
# the error stream, also when standard output is a file.
"$bin" --snapshot /dev/stdout >piped.png 2>err.txt || fail "/dev/stdout to a file: exit $?"
is_png piped.png && [ "$(tail -c 8 piped.png | od -An -tx1 | tr -d ' \n')" = "49454e44ae426082" ] ||
    fail "/dev/stdout: bytes after the image"
[ "$(cat err.txt)" = "snapshot: /dev/stdout (1120x258)" ] || fail "/dev/stdout: stderr '$(cat err.txt)'"

# A symbolic link keeps pointing at its target, which gets the new image.
mkdir dotfiles
echo old > dotfiles/real.png
ln -s dotfiles/real.png link.png
"$bin" --snapshot link.png >/dev/null 2>err.txt || fail "symlink: exit $? ($(cat err.txt))"
[ -L link.png ] || fail "symlink replaced by a file"
is_png dotfiles/real.png || fail "symlink: target has not got the image"

# A FIFO stays a FIFO and its reader gets the whole image.
mkfifo pipe
cat pipe > from-fifo.png &
reader=$!
"$bin" --snapshot pipe >/dev/null 2>err.txt || fail "FIFO: exit $? ($(cat err.txt))"
# A replaced FIFO leaves its reader waiting for ever.
[ -p pipe ] || { fail "FIFO replaced"; kill "$reader"; }
wait "$reader"
is_png from-fifo.png && [ "$(png_size from-fifo.png)" = "1120x258" ] || fail "FIFO: reader got no image"

# A read-only file is refused, also for root, and keeps its contents.
echo keep > locked.png
chmod 0444 locked.png
"$bin" --snapshot locked.png >/dev/null 2>err.txt; rc=$?
[ "$rc" -eq 1 ] || fail "read-only: exit $rc"
grep -q '^snapshot: locked.png: Keine Berechtigung$' err.txt || fail "read-only: stderr '$(cat err.txt)'"
[ "$(cat locked.png)" = keep ] || fail "read-only file changed"

leftovers=$(find "$work" -name '.lm*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "temporary files left: $leftovers"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "snapshot e2e ok"

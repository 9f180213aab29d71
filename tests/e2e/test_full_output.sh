#!/usr/bin/env bash
# Every mode whose result goes to standard output exits with 1 when that output cannot be
# written (a full disk), instead of reporting success for a result nobody got.
# Argument 1: the binary.
set -u
bin=$(realpath "${1:?path of the ledgemeter binary}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_CONFIG_HOME="$work/config"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for mode in "--snapshot hud.png" "--bench" "--sample 1" "--login-status"; do
    # shellcheck disable=SC2086 # the mode's words are meant to split
    "$bin" $mode >/dev/full 2>err.txt; rc=$?
    [ "$rc" -eq 1 ] || fail "$mode >/dev/full: exit $rc"
    # The same mode with a working output succeeds, so the 1 above is the output's doing.
    # shellcheck disable=SC2086
    "$bin" $mode >/dev/null 2>err.txt; rc=$?
    [ "$rc" -eq 0 ] || fail "$mode >/dev/null: exit $rc ($(cat err.txt))"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "full output e2e ok"

#!/usr/bin/env bash
# The command-line sampling modes of the real binary, on this machine's counters.
set -u
bin=${1:?path of the ledgemeter binary}
fail=0
check() {  # description, condition result
  if [ "$2" -ne 0 ]; then
    echo "FAIL: $1"
    fail=1
  fi
}

header='Zeit   CPU    GPU    RAM            DOWN        UP         Kosten'
dash=$'\u2013'

out=$("$bin" --sample 2.5)
status=$?
check "--sample 2.5 exits with 0 (got $status)" "$status"
mapfile -t lines <<<"$out"
[ "${#lines[@]}" -eq 5 ]; check "--sample 2.5 prints 5 lines (got ${#lines[@]})" $?
[[ "${lines[0]}" =~ ^Chip:\ .*\ $'\u00B7'\ [0-9]+\ Kerne$ ]]; check "chip line: ${lines[0]}" $?
[ "${lines[1]}" = "$header" ]; check "header: ${lines[1]}" $?
[[ "${lines[2]}" == "0,0s    $dash   "* ]]; check "first row starts with the dash: ${lines[2]}" $?
[[ "${lines[2]}" == *"   0,0 B/s   0,0 B/s   "*" ms" ]]; check "first row has no rates: ${lines[2]}" $?
[[ "${lines[3]}" == "1,0s  "* ]]; check "second row: ${lines[3]}" $?
[[ "${lines[4]}" == "2,0s  "* ]]; check "third row: ${lines[4]}" $?
row='^[0-9]+,0s  .{6} .{6} [0-9]+,[0-9]/[0-9]+,[0-9] GB   [0-9]+(,[0-9])? [KMG]?B/s   [0-9]+(,[0-9])? [KMG]?B/s   [0-9]+,[0-9]{2} ms$'
for i in 2 3 4; do
  [[ "${lines[$i]}" =~ $row ]]; check "row form: ${lines[$i]}" $?
done
[[ "${lines[3]}" =~ ^1,0s\ \ [0-9]+,[0-9]% ]]; check "second row has a processor load: ${lines[3]}" $?

out=$("$bin" --sample 0)
status=$?
check "--sample 0 exits with 0 (got $status)" "$status"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 2 ]; check "--sample 0 prints two lines" $?
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "$header" ]; check "--sample 0 header" $?

out=$("$bin" --bench)
status=$?
check "--bench exits with 0 (got $status)" "$status"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ]; check "--bench prints one line: $out" $?
[[ "$out" =~ ^sample\(\):\ [0-9]+\.[0-9]{3}\ ms/op$ ]]; check "--bench line form: $out" $?

# Under a locale with a decimal comma the benchmark keeps its point. Where that locale is
# missing the run falls back to C and proves nothing, so its absence is a failure.
[ "$(LC_ALL=de_DE.UTF-8 env printf '%.1f' 1.5 2>/dev/null)" = "1,5" ]
check "de_DE.UTF-8 writes a decimal comma (scripts/install-deps generates the locale)" $?
out=$(LC_ALL=de_DE.UTF-8 "$bin" --bench 2>/dev/null)
[[ "$out" =~ ^sample\(\):\ [0-9]+\.[0-9]{3}\ ms/op$ ]]; check "--bench under de_DE: $out" $?

[ "$fail" -eq 0 ] && echo "sample modes ok"
exit "$fail"

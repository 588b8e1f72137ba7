#!/usr/bin/env bash
# Times the teachers' outputs, --export and --report, over a large record
# file against reading the same file with cat, side by side in the same
# run, and measures their peak memory.
#
#   bench/reports.sh [-n repetitions] [-p program] [record count] [student count]
#
# The defaults are 5 repetitions of build/sumdrill over 1,000,000 records
# of 1,000 student numbers. Needs GNU time (/usr/bin/time, Debian's
# package "time").
set -euo pipefail
source "$(dirname "$0")/common.sh"

parse_options "$@"
count=${operands[0]:-1000000}
students=${operands[1]:-1000}
require_positive "$count" "$students" "$repetitions"
check_tools

ratio_target=2
memory_target_kb=8192

enter_scratch_folder

# One record of every student number, then that round again until there
# are `count` records; the scores differ between rounds.
make_file() {
    local i
    for ((i = 0; i < students; i++)); do
        record "pupil$i" $((20260000 + i)) $((i % 101)) "class$((i % 30))"
    done >round
    for ((i = 0; i < students; i++)); do
        record "pupil$i" $((20260000 + i)) $(((i * 7 + 3) % 101)) "class$((i % 30))"
    done >>round
    : >date.txt
    local have=0 size=$((208 * count))
    while [ "$have" -lt "$size" ]; do
        cat round >>date.txt
        have=$((have + 208 * students * 2))
    done
    truncate -s "$size" date.txt
    rm round
}

make_file

# Outputs that read less than the whole file would look fast.
lines=$("$program" --export | wc -l)
[ "$lines" -eq $((count + 1)) ] || { echo "--export wrote $lines lines, not $((count + 1))" >&2; exit 1; }
"$program" --report | grep -qx "Tests: $count" || { echo "--report did not count $count tests" >&2; exit 1; }
cat date.txt >/dev/null

: >cat.times
: >export.times
: >report.times
for _ in $(seq "$repetitions"); do
    time_us cat date.txt >>cat.times
    time_us "$program" --export >>export.times
    time_us "$program" --report >>report.times
done
cat_us=$(median <cat.times)

for what in export report; do
    us=$(median <"$what.times")
    peak_kb=$(peak_memory_kb "$program" "--$what")
    judge "$us" "$cat_us" "$peak_kb"
    printf -- '--%s records=%d students=%d bytes=%d runs=%d median=%.1fms cat_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
        "$what" "$count" "$students" "$(stat -c %s date.txt)" "$repetitions" \
        "$(ms "$us")" "$(ms "$cat_us")" \
        "$ratio" "$peak_kb" "$verdict"
done
say_if_missed

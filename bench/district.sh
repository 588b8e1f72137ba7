#!/usr/bin/env bash
# A district's year: the text report and the page over a record file of
# many records, each of its own student number, against reading the same
# file with cat, side by side in the same run, and their peak memory.
#
#   bench/district.sh [-n repetitions] [-p program] [record count]
#
# The defaults are 5 repetitions of build/sumdrill over 1,000,000 records
# of 1,000,000 student numbers (208 MB). Needs GNU time (/usr/bin/time)
# and perl, which makes the file (a shell loop would take minutes).
set -euo pipefail
source "$(dirname "$0")/common.sh"

parse_options "$@"
count=${operands[0]:-1000000}
require_positive "$count" "$repetitions"
check_tools

ratio_target=10
memory_target_kb=409600

enter_scratch_folder

# Record i: the words pupilI and classI%30, the number 20260000 + i, a
# score that runs through 0 to 100.
perl -e 'for my $i (0 .. $ARGV[0] - 1) {
    print pack("Z100 l< l< Z100", "pupil$i", 20260000 + $i, ($i * 7 + 3) % 101, "class" . ($i % 30));
}' "$count" >date.txt

# A report that read less than the whole file would look fast.
[ "$("$program" --report | grep -cx "Students: $count")" -eq 1 ] || { echo "--report did not count $count students" >&2; exit 1; }
rows=$("$program" --report=html | grep -c '^<tr><td class="mark">')
[ "$rows" -eq "$count" ] || { echo "the page has $rows students' rows, not $count" >&2; exit 1; }

: >cat.times
: >text.times
: >page.times
for _ in $(seq "$repetitions"); do
    time_us cat date.txt >>cat.times
    time_us "$program" --report >>text.times
    time_us "$program" --report=html >>page.times
done
cat_us=$(median <cat.times)

for what in text page; do
    case $what in
    text) option=--report ;;
    page) option=--report=html ;;
    esac
    us=$(median <"$what.times")
    peak_kb=$(peak_memory_kb "$program" "$option")
    judge "$us" "$cat_us" "$peak_kb"
    printf -- '%s records=%d students=%d bytes=%d runs=%d median=%.1fms cat_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
        "$option" "$count" "$count" "$(stat -c %s date.txt)" "$repetitions" \
        "$(ms "$us")" "$(ms "$cat_us")" "$ratio" "$peak_kb" "$verdict"
done
say_if_missed

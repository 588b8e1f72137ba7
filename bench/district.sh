#!/usr/bin/env bash
# A district's year: the text report and the page over a record file of
# many records, each of its own student number, against reading the same
# file with cat; and the import of an old program's file of as many
# records against copying it with cp; side by side in the same run, with
# their peak memory.
#
#   bench/district.sh [-n repetitions] [-p program] [record count] [import]
#
# The defaults are 5 repetitions of build/sumdrill over 1,000,000 records
# of 1,000,000 student numbers (208 MB); a last operand `import` times the
# import alone. Needs GNU time (/usr/bin/time)
# and perl, which makes the files (a shell loop would take minutes).
set -euo pipefail
source "$(dirname "$0")/common.sh"

parse_options "$@"
count=${operands[0]:-1000000}
only=${operands[1]:-}
require_positive "$count" "$repetitions"
[ -z "$only" ] || [ "$only" = import ] || { echo "not a part to time alone: $only" >&2; exit 2; }
check_tools

ratio_target=10
memory_target_kb=409600

enter_scratch_folder

times_reports() {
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
}
[ "$only" = import ] || times_reports

# The old program's file: records with no byte 0A, which its text stream
# would have written as 0D 0A, so that the file is also the records.
perl -e 'for my $i (0 .. $ARGV[0] - 1) {
    print pack("Z100 l< l< Z100", "imported" . $i % 1000, 20260401, 50, "mark");
}' "$count" >old.txt
[ "$(tr -dc '\n' <old.txt | wc -c)" -eq 0 ] || { echo "the old file holds a byte 0A" >&2; exit 1; }
mkdir import
: >cp.times
: >import.times
for _ in $(seq "$repetitions"); do
    rm -f copy import/date.txt
    time_us cp old.txt copy >>cp.times
    (cd import && time_us "$program" --import=../old.txt) >>import.times
    size=$(stat -c %s import/date.txt)
    [ "$size" -eq $((208 * count)) ] || { echo "the import wrote $size bytes, not $((208 * count))" >&2; exit 1; }
done
rm -f import/date.txt
ratio_target=2
memory_target_kb=8192
us=$(median <import.times)
cp_us=$(median <cp.times)
peak_kb=$(cd import && peak_memory_kb "$program" --import=../old.txt)
judge "$us" "$cp_us" "$peak_kb"
printf -- '--import records=%d bytes=%d runs=%d median=%.1fms cp_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
    "$count" "$(stat -c %s old.txt)" "$repetitions" "$(ms "$us")" "$(ms "$cp_us")" "$ratio" "$peak_kb" "$verdict"
say_if_missed

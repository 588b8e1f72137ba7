#!/usr/bin/env bash
# Times the report of a large learning history, --report --history, against
# reading the same file with cat, side by side in the same run, and
# measures its peak memory; then times a practice's choice of its facts
# from that history, up to its first question.
#
#   bench/history.sh [-n repetitions] [-p program] [test count] [pupil count] [form]
#
# The defaults are 5 repetitions of build/sumdrill over 1,000,000 tests of
# 1,000 pupils over a year: 10,000,000 rows (about 800 MB in the
# temporary folder while it runs), each with its test's id as the program
# writes them; the form 1.2.0 makes them without ids, as that version
# wrote them. Needs GNU time (/usr/bin/time) and awk.
set -euo pipefail
source "$(dirname "$0")/common.sh"

parse_options "$@"
tests=${operands[0]:-1000000}
pupils=${operands[1]:-1000}
form=${operands[2]:-ids}
require_positive "$tests" "$pupils" "$repetitions"
[[ $form == ids || $form == 1.2.0 ]] || { echo "the form is ids or 1.2.0, not $form" >&2; exit 2; }
check_tools

ratio_target=10
# The mastery model is a few bytes for every fact of every pupil, 1,350
# facts each: 1,000 pupils' take about 16 MB.
memory_target_kb=32768
practice_target_ms=500

enter_scratch_folder

# The tests in the order they were taken, spread over the days of 2025,
# each pupil in turn; each test's ten rows with points of every kind.
make_history() {
    awk -v tests="$tests" -v pupils="$pupils" -v form="$form" 'BEGIN {
        split("31 28 31 30 31 30 31 31 30 31 30 31", month_days, " ")
        day = 0
        for (m = 1; m <= 12; m++)
            for (d = 1; d <= month_days[m]; d++)
                date[day++] = sprintf("2025-%02d-%02d", m, d)
        split("10 7 5 0", points_of, " ")
        printf "finished,number,first_word,second_word,kind,question,first,operation,second,answer,try1,try2,try3,points,seconds%s\r\n", form == "ids" ? ",test" : ""
        for (t = 0; t < tests; t++) {
            pupil = t % pupils
            second_of_year = int(t * (365 * 86400 / tests))
            day = int(second_of_year / 86400)
            in_day = second_of_year % 86400
            start = sprintf("%sT%02d:%02d:%02d+08:00,%d,pupil%d,class%d,test,", date[day], int(in_day / 3600),
                            int(in_day / 60) % 60, in_day % 60, 20260000 + pupil, pupil, pupil % 30)
            id = form == "ids" ? sprintf(",%08x%024x", 1735689600 + second_of_year, t) : ""
            for (q = 1; q <= 10; q++) {
                first = (t * 7 + q * 13) % 50
                second = (t + q * 3) % (first + 1)
                if ((t + q) % 2) { operation = "+"; if (first + second > 50) second = 50 - first; answer = first + second }
                else { operation = "-"; answer = first - second }
                p = points_of[(t * 3 + q * q) % 4 + 1]
                if (p == 10) tries = answer ",,"
                else if (p == 7) tries = (answer + 1) "," answer ","
                else if (p == 5) tries = (answer + 1) ",x," answer
                else tries = (answer + 1) "," (answer + 2) ",abc"
                printf "%s%d,%d,%s,%d,%d,%s,%d,%d.%d%s\r\n", start, q, first, operation, second, answer, tries, p,
                       (t + q) % 9, (t * q) % 10, id
            }
        }
    }' >history.csv
    : >date.txt
}

make_history
rows=$((tests * 10))

# A report that read less than the whole file would look fast: its weeks
# must hold every test.
"$program" --report --history=history.csv >report.txt
counted=$(awk '/^By week:/ { on = 1; next } on && /^  [0-9][0-9][0-9][0-9]-W/ { sum += $2 } END { print sum + 0 }' report.txt)
[ "$counted" -eq "$tests" ] || { echo "--report --history counted $counted tests, not $tests" >&2; exit 1; }
cat history.csv >/dev/null

: >cat.times
: >report.times
for _ in $(seq "$repetitions"); do
    time_us cat history.csv >>cat.times
    time_us "$program" --report --history=history.csv >>report.times
done
cat_us=$(median <cat.times)
us=$(median <report.times)
peak_kb=$(peak_memory_kb "$program" --report --history=history.csv)
judge "$us" "$cat_us" "$peak_kb"
printf -- '--report --history form=%s tests=%d pupils=%d rows=%d bytes=%d runs=%d median=%.1fms cat_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
    "$form" "$tests" "$pupils" "$rows" "$(stat -c %s history.csv)" "$repetitions" \
    "$(ms "$us")" "$(ms "$cat_us")" "$ratio" "$peak_kb" "$verdict"

# The practice reads the whole history for one pupil and chooses; the
# input ends at its first question, so that it writes nothing.
echo $((20260000 + pupils / 2)) >number.txt
practise() { "$program" --practice --history=history.csv <number.txt; }
before=$(stat -c %s history.csv)
: >practice.times
for _ in $(seq "$repetitions"); do
    time_us practise >>practice.times
done
[ "$(stat -c %s history.csv)" -eq "$before" ] || { echo "the practice wrote to the history" >&2; exit 1; }
practice_us=$(median <practice.times)
practice_verdict=""
if awk -v u="$practice_us" -v t="$practice_target_ms" 'BEGIN { exit !(u / 1000 > t) }'; then
    practice_verdict=" over ${practice_target_ms}ms;"
    missed=1
fi
printf -- '--practice --history rows=%d runs=%d median=%.1fms%s\n' "$rows" "$repetitions" "$(ms "$practice_us")" \
    "$practice_verdict"
say_if_missed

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

repetitions=5
program=build/sumdrill
while getopts n:p: option; do
    case $option in
    n) repetitions=$OPTARG ;;
    p) program=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
count=${1:-1000000}
students=${2:-1000}
for n in "$count" "$students" "$repetitions"; do
    [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "not a positive whole number: $n" >&2; exit 2; }
done

program=$(realpath "$program")
[ -x "$program" ] || { echo "no program at $program; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

ratio_target=2
memory_target_kb=8192

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

le32() {
    local n=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255))
}

# One 208-byte record: text1 (100 bytes), number, score, text2 (100).
record() {
    local word1=$1 number=$2 score=$3 word2=$4
    printf '%s' "$word1"
    head -c $((100 - ${#word1})) /dev/zero
    printf "$(le32 "$number")$(le32 "$score")"
    printf '%s' "$word2"
    head -c $((100 - ${#word2})) /dev/zero
}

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

time_us() {
    local start=${EPOCHREALTIME/./}
    "$@" >/dev/null
    echo $((${EPOCHREALTIME/./} - start))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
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

missed=0
for what in export report; do
    us=$(median <"$what.times")
    /usr/bin/time -v -o usage "$program" "--$what" >/dev/null
    peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' usage)
    ratio=$(awk -v s="$us" -v c="$cat_us" 'BEGIN { printf "%.2f", s / c }')
    verdict=""
    if awk -v r="$ratio" -v t="$ratio_target" 'BEGIN { exit !(r > t) }'; then
        verdict+=" ratio over $ratio_target;"
        missed=1
    fi
    if [ "$peak_kb" -gt "$memory_target_kb" ]; then
        verdict+=" memory over $memory_target_kb KB;"
        missed=1
    fi
    printf -- '--%s records=%d students=%d bytes=%d runs=%d median=%.1fms cat_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
        "$what" "$count" "$students" "$(stat -c %s date.txt)" "$repetitions" \
        "$(awk -v u="$us" 'BEGIN { print u / 1000 }')" "$(awk -v u="$cat_us" 'BEGIN { print u / 1000 }')" \
        "$ratio" "$peak_kb" "$verdict"
done
[ "$missed" -eq 0 ] || echo "some figures miss their targets (timing figures vary with the machine's load)"

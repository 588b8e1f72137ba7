#!/usr/bin/env bash
# Times a search by student number in a large record file against reading
# the same file with cat, which is as fast as a search that reads the whole
# file can be, and measures the search's peak memory.
#
#   bench/search.sh [-n repetitions] [-p program] [record count...]
#
# The defaults are 5 repetitions of build/sumdrill at 10,000 and 1,000,000
# records. Each file's only match is its last record. Needs GNU time
# (/usr/bin/time, Debian's package "time").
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
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 1000000)
for count in "${counts[@]}" "$repetitions"; do
    [[ $count =~ ^[1-9][0-9]*$ ]] || { echo "not a positive whole number: $count" >&2; exit 2; }
done

program=$(realpath "$program")
[ -x "$program" ] || { echo "no program at $program; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

# The wanted number and the others', each a 32-bit number made of four
# different bytes, so that a record is only found when all of them match.
wanted=20260401
other=20260402
ratio_target=1.3
memory_target_kb=4096

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# Four bytes of a 32-bit number, little-endian, as printf escapes.
le32() {
    local n=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255))
}

# One 208-byte record: text1 (100 bytes), number, score, text2 (100).
record() {
    printf 'bench'
    head -c 95 /dev/zero
    printf "$(le32 "$1")$(le32 50)"
    printf 'mark'
    head -c 96 /dev/zero
}

# Writes date.txt: count - 1 records of another number, then the wanted one.
make_file() {
    local count=$1 have=1
    record "$other" >filler
    while [ "$have" -lt "$((count - 1))" ]; do
        cat filler filler >filler.next
        mv filler.next filler
        have=$((have * 2))
    done
    head -c $((208 * (count - 1))) filler >date.txt
    record "$wanted" >>date.txt
    rm filler
}

search() {
    printf '4\n%d\ny\n0\n' "$wanted" | "$program"
}

# Microseconds that one run of "$@" takes.
time_us() {
    local start=${EPOCHREALTIME/./}
    "$@" >/dev/null
    echo $((${EPOCHREALTIME/./} - start))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

missed=0
for count in "${counts[@]}"; do
    make_file "$count"

    # A search that finds nothing would look fast; make sure it finds the
    # last record before timing it.
    if ! search | grep -q "$(printf 'bench\t%d\tmark\t50' "$wanted")"; then
        echo "records=$count: the search did not show the last record" >&2
        exit 1
    fi
    cat date.txt >/dev/null

    : >search.times
    : >cat.times
    for _ in $(seq "$repetitions"); do
        time_us search >>search.times
        time_us cat date.txt >>cat.times
    done
    search_us=$(median <search.times)
    cat_us=$(median <cat.times)

    printf '4\n%d\ny\n0\n' "$wanted" | /usr/bin/time -v -o usage "$program" >/dev/null
    peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' usage)

    ratio=$(awk -v s="$search_us" -v c="$cat_us" 'BEGIN { printf "%.2f", s / c }')
    verdict=""
    if awk -v r="$ratio" -v t="$ratio_target" 'BEGIN { exit !(r > t) }'; then
        verdict+=" ratio over $ratio_target;"
        missed=1
    fi
    if [ "$peak_kb" -gt "$memory_target_kb" ]; then
        verdict+=" memory over $memory_target_kb KB;"
        missed=1
    fi
    printf 'records=%d bytes=%d runs=%d search_median=%.1fms cat_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
        "$count" "$(stat -c %s date.txt)" "$repetitions" \
        "$(awk -v u="$search_us" 'BEGIN { print u / 1000 }')" "$(awk -v u="$cat_us" 'BEGIN { print u / 1000 }')" \
        "$ratio" "$peak_kb" "$verdict"
done
[ "$missed" -eq 0 ] || echo "some figures miss their targets (timing figures vary with the machine's load)"

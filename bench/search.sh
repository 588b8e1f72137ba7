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
source "$(dirname "$0")/common.sh"

parse_options "$@"
counts=("${operands[@]}")
[ ${#counts[@]} -gt 0 ] || counts=(10000 1000000)
require_positive "${counts[@]}" "$repetitions"
check_tools

# The wanted number and the others', each a 32-bit number made of four
# different bytes, so that a record is only found when all of them match.
wanted=20260401
other=20260402
ratio_target=1.3
memory_target_kb=4096

enter_scratch_folder

# Writes date.txt: count - 1 records of another number, then the wanted one.
make_file() {
    local count=$1 have=1
    record bench "$other" 50 mark >filler
    while [ "$have" -lt "$((count - 1))" ]; do
        cat filler filler >filler.next
        mv filler.next filler
        have=$((have * 2))
    done
    head -c $((208 * (count - 1))) filler >date.txt
    record bench "$wanted" 50 mark >>date.txt
    rm filler
}

# The keys of a search for the wanted number, shown, then the end.
search_keys() {
    printf '4\n%d\ny\n0\n' "$wanted"
}

search() {
    search_keys | "$program"
}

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

    peak_kb=$(search_keys | peak_memory_kb "$program")
    judge "$search_us" "$cat_us" "$peak_kb"
    printf 'records=%d bytes=%d runs=%d search_median=%.1fms cat_median=%.1fms ratio=%s peak_memory=%dKB%s\n' \
        "$count" "$(stat -c %s date.txt)" "$repetitions" \
        "$(ms "$search_us")" "$(ms "$cat_us")" \
        "$ratio" "$peak_kb" "$verdict"
done
say_if_missed

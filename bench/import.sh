#!/usr/bin/env bash
# Imports a large old record file and measures the import's peak memory,
# which must not grow with the file: the import reads it in blocks, twice,
# and writes past 2 GiB in as many writes as it takes.
#
#   bench/import.sh [-n repetitions] [-p program] [record count...]
#
# The defaults are 5 imports of 10,600,000 records (2,204,800,000 bytes,
# past 2 GiB); the scratch folder then needs about 4.5 GB, and is removed
# afterwards. Needs GNU time (/usr/bin/time, Debian's package "time").
set -euo pipefail
source "$(dirname "$0")/common.sh"

parse_options "$@"
counts=("${operands[@]}")
[ ${#counts[@]} -gt 0 ] || counts=(10600000)
require_positive "${counts[@]}" "$repetitions"
check_tools
memory_target_kb=8192

enter_scratch_folder

# Writes old.txt: `count` records with no byte 0A, which the old program
# would have written as 0D 0A, so that the file is also the records.
make_old_file() {
    local count=$1 have=1
    record imported 20260401 50 mark >old.txt
    while [ "$have" -lt "$count" ]; do
        cat old.txt old.txt >old.next
        mv old.next old.txt
        have=$((have * 2))
    done
    truncate -s $((208 * count)) old.txt
}

for count in "${counts[@]}"; do
    make_old_file "$count"
    for ((run = 1; run <= repetitions; run++)); do
        rm -f date.txt
        start=${EPOCHREALTIME/./}
        peak_kb=$(peak_memory_kb "$program" --import=old.txt)
        us=$((${EPOCHREALTIME/./} - start))
        size=$(stat -c %s date.txt)
        [ "$size" -eq $((208 * count)) ] || { echo "the record file has $size bytes, not $((208 * count))" >&2; exit 1; }
        verdict=""
        if [ "$peak_kb" -gt "$memory_target_kb" ]; then
            verdict=" memory over $memory_target_kb KB;"
            missed=1
        fi
        printf '%d records (%d bytes): import %s ms, peak memory %d KB%s\n' \
            "$count" "$size" "$(ms "$us")" "$peak_kb" "$verdict"
    done
    rm -f old.txt date.txt
done
say_if_missed

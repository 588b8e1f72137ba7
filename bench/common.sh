# What the benchmarks share: their options, the scratch folder, the
# records they fill it with, and how they time, measure and judge a run.
# Sourced by bench/search.sh and bench/reports.sh.

# -n repetitions and -p program; the operands are left in `operands`.
parse_options() {
    repetitions=5
    program=build/sumdrill
    local option OPTIND=1
    while getopts n:p: option; do
        case $option in
        n) repetitions=$OPTARG ;;
        p) program=$OPTARG ;;
        *) exit 2 ;;
        esac
    done
    shift $((OPTIND - 1))
    operands=("$@")
}

require_positive() {
    local n
    for n in "$@"; do
        [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "not a positive whole number: $n" >&2; exit 2; }
    done
}

# Makes `program` absolute, as the benchmark runs in its scratch folder.
check_tools() {
    program=$(realpath "$program")
    [ -x "$program" ] || { echo "no program at $program; build it first" >&2; exit 1; }
    [ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
}

enter_scratch_folder() {
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT
    cd "$folder"
}

# Four bytes of a 32-bit number, little-endian, as printf escapes.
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

# Microseconds that one run of "$@" takes.
time_us() {
    local start=${EPOCHREALTIME/./}
    "$@" >/dev/null
    echo $((${EPOCHREALTIME/./} - start))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Microseconds as milliseconds.
ms() {
    awk -v u="$1" 'BEGIN { print u / 1000 }'
}

# The peak resident memory, in KB, of one run of "$@".
peak_memory_kb() {
    /usr/bin/time -v -o usage "$@" >/dev/null
    awk -F': ' '/Maximum resident set size/ { print $2 }' usage
}

# Sets `ratio` (us to cat_us) and `verdict` (the targets missed, if any),
# and `missed` once any run misses one.
missed=0
judge() {
    local us=$1 cat_us=$2 peak_kb=$3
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
}

say_if_missed() {
    [ "$missed" -eq 0 ] || echo "some figures miss their targets (timing figures vary with the machine's load)"
}

#!/usr/bin/env bash
# Takes the pictures of docs/ from the real program: it runs in a UTF-8
# locale in xterm on a virtual X display, keys are typed into the window,
# and each screen is captured once xterm shows it. It needs X, so CI does
# not run it.
# Usage: docs/screenshots.sh [FOLDER]   (default: docs/)
# As root it installs what it lacks with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-docs}")

packages=(xvfb xterm xdotool imagemagick fonts-wqy-zenhei fonts-dejavu-core cmake g++ make)
if ! command -v Xvfb xterm xdotool import >/dev/null \
    || ! fc-list | grep -q 'WenQuanYi Zen Hei' || ! fc-list | grep -q 'DejaVu Sans Mono'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "screenshots: install ${packages[*]} first" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

cmake -S . -B build-shots -DBUILD_TESTING=OFF >/dev/null
cmake --build build-shots -j "$(nproc)" >/dev/null
program=$(realpath build-shots/sumdrill)

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
cleanup() {
    [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screenshots: $*" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

# xterm's log is everything the program wrote, so the script waits for
# the text it expects rather than for a while.
log=$work/screen.log
mkdir "$work/folder"
(cd "$work/folder" && exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -name sumdrill-shots \
    -geometry 80x24 -u8 -fa 'DejaVu Sans Mono' -fd 'WenQuanYi Zen Hei Mono' -fs 11 \
    -b 0 -l -lf "$log" -e "$program") &
xterm_pid=$!
window=$(timeout 10 xdotool search --sync --classname sumdrill-shots | head -n 1)
[ -n "$window" ] || fail "no xterm window"
xdotool windowfocus --sync "$window"

seen=0 # bytes of the log already matched

# Waits until the log shows, after the last match, a match of the pattern
# (grep -E), and leaves the text that matched in $matched.
matched=
wait_for() {
    local pattern=$1 found
    for _ in $(seq 200); do
        if [ -f "$log" ] && found=$(tail -c +$((seen + 1)) "$log" | grep -a -o -b -E -m 1 -- "$pattern"); then
            found=$(head -n 1 <<<"$found")
            local offset=${found%%:*}
            matched=${found#*:}
            seen=$((seen + offset + $(printf '%s' "$matched" | wc -c)))
            return
        fi
        sleep 0.05
    done
    fail "the program did not show /$pattern/"
}

type_line() {
    xdotool type --delay 30 -- "$1"
    xdotool key Return
}

# Captures the window once two captures in a row agree, that is once
# xterm has painted all that it was sent.
shoot() {
    local name=$1 previous=$work/previous.png current=$work/current.png
    import -window "$window" -strip -define png:exclude-chunks=date,time "png:$previous"
    for _ in $(seq 50); do
        sleep 0.1
        import -window "$window" -strip -define png:exclude-chunks=date,time "png:$current"
        if cmp -s "$previous" "$current"; then
            cp "$current" "$out/$name.png"
            echo "$out/$name.png"
            return
        fi
        mv "$current" "$previous"
    done
    fail "the window of $name did not settle"
}

question='[0-9]+[-+][0-9]+='
expected=

# Waits for the next question and works out its answer.
next_question() {
    wait_for "$question"
    local first=${matched%%[-+]*} second=${matched#*[-+]}
    second=${second%=}
    if [[ $matched == *+* ]]; then expected=$((first + second)); else expected=$((first - second)); fi
}

# Answers the question on the screen: right, or wrong (but not for the
# third time, after which the program shows the answer).
reply() {
    if [ "$1" = right ]; then
        type_line "$expected"
        wait_for 'RIGHT'
    else
        type_line "$((expected + 1))"
        wait_for 'wroing'
        wait_for "$question"
    fi
}

wait_for 'choose\(0-4\):'
shoot menu

type_line 1
wait_for '否则不得分；'
shoot rules

xdotool key space
wait_for 'choose\(0-4\):'
type_line 2
next_question
reply wrong
reply right
next_question
reply right
next_question
shoot test
reply right
for _ in $(seq 4 10); do
    next_question
    reply right
done
wait_for '请输入学生信息！！！'
type_line '小明 300 三年级二班'
wait_for '三年级二班'
shoot end

xdotool key space
wait_for 'choose\(0-4\):'
type_line 4
wait_for '请输入学号：'
type_line 300
wait_for '展出请按y或者Y！'
type_line y
wait_for $'小明\t300\t三年级二班\t97'
shoot search

xdotool key space
wait_for 'choose\(0-4\):'
type_line 0
wait "$xterm_pid" || true
xterm_pid=

#!/usr/bin/env bash
# Takes docs/report.png: the class report page of a made-up class and
# its class list, from the real program, as headless chromium draws it at
# the width of a browser window. The pupils' words are typed in UTF-8 and,
# for some, in GBK, as a Windows console would have stored them.
# Usage: docs/report-screenshot.sh [FILE]   (default: docs/report.png)
# As root it installs what it lacks with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-docs/report.png}")

packages=(chromium fonts-wqy-zenhei fonts-dejavu-core imagemagick cmake g++ make)
if ! command -v chromium convert >/dev/null || ! fc-list | grep -q 'WenQuanYi Zen Hei'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "report-screenshot: install ${packages[*]} first" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

cmake -S . -B build-shots -DSUMDRILL_ENCODING=UTF-8 -DBUILD_TESTING=OFF >/dev/null
cmake --build build-shots -j "$(nproc)" >/dev/null
program=$(realpath build-shots/sumdrill)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

le32() {
    local n=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255))
}

# One record: the words in the encoding named, padded with zero bytes.
record() {
    local encoding=$1 word1=$2 number=$3 score=$4 word2=$5 bytes
    bytes=$(printf '%s' "$word1" | iconv -f UTF-8 -t "$encoding" | wc -c)
    printf '%s' "$word1" | iconv -f UTF-8 -t "$encoding"
    head -c $((100 - bytes)) /dev/zero
    printf "$(le32 "$number")$(le32 "$score")"
    bytes=$(printf '%s' "$word2" | iconv -f UTF-8 -t "$encoding" | wc -c)
    printf '%s' "$word2" | iconv -f UTF-8 -t "$encoding"
    head -c $((100 - bytes)) /dev/zero
}

{
    record UTF-8 王芳 20260401 72 四班
    record UTF-8 李强 20260402 95 四班
    record GBK 张伟 20260403 58 四班
    record UTF-8 刘洋 20260404 81 四班
    record UTF-8 陈静 20260405 100 四班
    record GBK 杨磊 20260406 64 四班
    record UTF-8 赵敏 20260407 87 四班
    record UTF-8 王芳 20260401 79 四班
    record UTF-8 黄丽 20260408 45 四班
    record UTF-8 周杰 20260409 90 四班
    record GBK 张伟 20260403 67 四班
    record UTF-8 吴昊 20260410 76 四班
    record UTF-8 李强 20260402 100 四班
    record UTF-8 刘洋 20260404 88 四班
    record UTF-8 黄丽 20260408 59 四班
    record GBK 杨磊 20260406 71 四班
    record UTF-8 王芳 20260401 85 四班
    record UTF-8 Tom 20260411 93 四班
    record UTF-8 李娜 20260405 52 四班
} >"$work/4b.dat"

# The class list, with a pupil who has no test yet.
cat >"$work/4b-list.csv" <<'LIST'
number,name,class
20260401,王芳,四班
20260402,李强,四班
20260403,张伟,四班
20260404,刘洋,四班
20260405,陈静,四班
20260406,杨磊,四班
20260407,赵敏,四班
20260408,黄丽,四班
20260409,周杰,四班
20260410,吴昊,四班
20260411,Tom,四班
20260412,孙悦,四班
LIST

(cd "$work" && "$program" -f 4b.dat --roster=4b-list.csv --report=html >report.html)
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
    --window-size=900,1800 --screenshot="$work/report.png" "file://$work/report.html" \
    >"$work/chromium.log" 2>&1 || { cat "$work/chromium.log" >&2; exit 1; }
# Only as tall as the page: the empty bottom of the window goes.
convert "$work/report.png" -trim -bordercolor white -border 24 "$out"
echo "report-screenshot: wrote $out"

#!/usr/bin/env bash
# Checks the Debian package made by `cpack -G DEB` in a build folder, and
# that folder's `cmake --install`: the package's fields and files, a pipe
# transcript of the program unpacked from it in a UTF-8 and in a GBK locale,
# and the lint of the manual.
# Usage: tests/package/check.sh BUILD-FOLDER
# Needs localedef and the locale sources (Debian package locales) for the
# GBK locale, which it makes in a folder of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")

fail() {
    echo "package check: $*" >&2
    exit 1
}

shopt -s nullglob
debs=("$build"/sumdrill_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "want one sumdrill_*.deb in $build, found ${#debs[@]}"
deb=${debs[0]}
echo "checking $deb"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library"
done
dpkg-deb -f "$deb" Description | grep -q 'encoding of the locale' || fail "the description does not say the texts follow the locale"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/sumdrill usr/share/man/man6/sumdrill.6.gz; do
    [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/sumdrill share/man/man6/sumdrill.6.gz; do
    [ -f "$work/prefix/$file" ] || fail "cmake --install did not put $file in its prefix"
done

# The menu, the rules and the menu again, as the program writes them
# through pipes, in UTF-8 and in GBK.
menu=$'\n\n\n\n\n\t\t||------------------------------------||\n\t\t\t||0.exit\n\t\t\t||1.help\n\t\t\t||2.Start testing\n\t\t\t||3.Clear up data\n\t\t\t||4.Search for students information\n\t\t||------------------------------------||\n\n\t\t\tchoose(0-4):'
rules=$'\n\n\n\n电脑随机出10道题，每题10分，程序结束时显示学生得分；\n每道题学生有三次机会输入答案，当学生输入错误答案时，提醒学生重新输入，如果三次机会结束则输出正确答案；\n对于每道题，学生第一次输入正确答案得10分，第二次输入正确答案得7分，第三次输入正确答案得5分，否则不得分；\n'
printf '%s' "$menu$rules$menu" >"$work/expected.UTF-8"
printf '%s' "$menu$rules$menu" | iconv -f UTF-8 -t GBK >"$work/expected.GBK"

mkdir "$work/locales"
localedef -i zh_CN -f GBK "$work/locales/zh_CN.GBK" >/dev/null 2>&1 || true
[ -f "$work/locales/zh_CN.GBK/LC_CTYPE" ] || fail "localedef could not make zh_CN.GBK (package locales missing?)"

mkdir "$work/run"
for run in C.UTF-8:UTF-8 zh_CN.GBK:GBK; do
    locale=${run%%:*}
    encoding=${run##*:}
    status=0
    (cd "$work/run" && printf '1\n0\n' | env -u LANG -u LC_CTYPE LC_ALL="$locale" LOCPATH="$work/locales" \
        timeout 10 setsid -w "$work/root/usr/bin/sumdrill" >"$work/output") || status=$?
    [ "$status" -eq 0 ] || fail "the unpacked program ended with status $status in $locale"
    if ! cmp "$work/expected.$encoding" "$work/output"; then
        diff <(od -c "$work/expected.$encoding") <(od -c "$work/output") | head -20 >&2 || true
        fail "the unpacked program's transcript in $locale differs"
    fi
    echo "transcript of the unpacked program in $locale: $(wc -c <"$work/output") bytes, $encoding as expected"
done

# The manual, as written and as packaged, without a single warning.
gunzip -c "$work/root/usr/share/man/man6/sumdrill.6.gz" >"$work/sumdrill.6"
cmp docs/sumdrill.6 "$work/sumdrill.6" || fail "the packaged manual is not docs/sumdrill.6"
# The footer names the program and its version, through .Os, which
# mandoc's style check would have blank, as BSD's own manuals have it; that
# one message is expected. Whether the manuals it refers to (xterm, tmux)
# are installed says nothing of this one.
lint=$(mandoc -T lint -W warning docs/sumdrill.6 2>&1) || fail "mandoc: $lint"
lint=$(mandoc -T lint -W all docs/sumdrill.6 2>&1 | grep -F ': STYLE: ' \
    | grep -vF -e 'STYLE: operating system explicitly specified: Os sumdrill' \
        -e 'STYLE: referenced manual not found' || true)
[ -z "$lint" ] || fail "mandoc: $lint"
# As man formats it: through preconv, for a UTF-8 terminal, as the manual
# quotes the screens' Chinese texts (groff's default device has no glyphs
# for them).
lint=$(groff -k -Tutf8 -ww -z -mandoc docs/sumdrill.6 2>&1)
[ -z "$lint" ] || fail "groff: $lint"
echo "manual: mandoc -T lint (but for the footer's .Os) and groff -ww -k -Tutf8 clean"

#!/usr/bin/env bash
# Checks the user's documents against tallydb: every command of `tallydb --help` is shown in
# each as a command line ("tallydb COMMAND"), and every option of tallydb one names is one
# that tallydb has, so that no document leaves a command out or keeps one that went.
#
# usage: check_guide.sh TALLYDB FILE...   (HTML or Markdown)
set -euo pipefail

program=${1:?usage: check_guide.sh TALLYDB FILE...}
shift
[ $# -gt 0 ] || { echo "usage: check_guide.sh TALLYDB FILE..."; exit 2; }
faults=0
fault() {
    echo "FAIL: $*"
    faults=$((faults + 1))
}

help=$("$program" --help)
commands=$(echo "$help" | sed -n '/^Commands:/,/^$/p' | sed -nE 's/^  ([a-z][a-z-]*)( .*)?$/\1/p')
[ -n "$commands" ] || fault "'$program --help' lists no commands"
known=$(for cmd in $commands; do "$program" "$cmd" --help; done | cat - <(echo "$help") |
    grep -oE '(^|[^A-Za-z0-9_-])--[a-z][a-z-]*' | sed -E 's/^[^-]*//' | sort -u)

for doc in "$@"; do
    # The text without its tags and with its entities read.
    text=$(sed -e 's/<[^>]*>/ /g' -e 's/&gt;/>/g' -e 's/&lt;/</g' -e 's/&amp;/\&/g' "$doc")
    for cmd in $commands; do
        grep -qE "tallydb $cmd( |$)" <<<"$text" || fault "$doc shows no 'tallydb $cmd'"
    done
    # Markdown documents name other programs' options too (cmake --build): there only the
    # command lines of tallydb count.
    optioned=$text
    [[ "$doc" == *.md ]] && optioned=$(grep -E 'tallydb [a-z]' <<<"$text" || true)
    named=$(grep -oE '(^|[^A-Za-z0-9_-])--[a-z][a-z-]*' <<<"$optioned" | sed -E 's/^[^-]*//' |
        sort -u)
    unknown=$(comm -13 <(echo "$known") <(echo "$named"))
    [ -z "$unknown" ] || fault "$doc names options tallydb does not have: $unknown"
done

if [ "$faults" -ne 0 ]; then
    echo "$faults fault(s)"
    exit 1
fi
echo "PASS: $* show every tallydb command ($(echo "$commands" | tr '\n' ' '))"

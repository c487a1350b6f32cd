#!/usr/bin/env bash
# Checks a manual page against its program: it renders without a groff warning, and it names
# exactly the commands and options that the program's --help (and each command's --help)
# names, so that an option added to the program without the page, or left on the page after
# it went, fails here.
#
# usage: check_manpage.sh PROGRAM PAGE
#   PAGE: the roff source, or it compressed (.gz).
# Commands are read from the "Commands:" list of `PROGRAM --help` (lines "  NAME ..."); the
# page gives each one a subsection (.SS) that starts with its name. Options are the words
# that start with - or -- and a letter. A command's options are those of `PROGRAM CMD --help`
# and of its subsection; the program's own are those of `PROGRAM --help` that belong to no
# command, and of the page's OPTIONS section. -h and --help, which every command takes, count
# as the program's own.
set -euo pipefail

program=${1:?usage: check_manpage.sh PROGRAM PAGE}
page=${2:?usage: check_manpage.sh PROGRAM PAGE}
faults=0
fault() {
    echo "FAIL: $*"
    faults=$((faults + 1))
}

roff() {
    case "$page" in
        *.gz) gzip -dc "$page" ;;
        *) cat "$page" ;;
    esac
}

# Rendering: groff's own warnings (as lintian reads them) are faults.
warnings=$(roff | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1 || true)
[ -z "$warnings" ] || fault "groff warns about $page: $warnings"

# The page as plain text lines: roff's escapes for a minus sign and fonts taken out.
source_text() {
    roff | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(->/->/g' -e 's/\\&//g'
}

options_in() {
    grep -oE '(^|[^A-Za-z0-9_-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]*//' | sort -u || true
}

without_help() {
    grep -vxE -- '-h|--help' || true
}

help=$("$program" --help)
commands=$(echo "$help" | sed -n '/^Commands:/,/^$/p' | sed -nE 's/^  ([a-z][a-z-]*)( .*)?$/\1/p' | sort -u)

# Each subsection (.SS) of the page's COMMANDS section, by its first word.
page_commands=$(source_text | sed -n '/^\.SH COMMANDS/,/^\.SH /p' |
    sed -nE 's/^\.SS "?([a-z][a-z-]*).*/\1/p' | sort -u)
section_of() {
    source_text | sed -n '/^\.SH COMMANDS/,/^\.SH /p' |
        awk -v cmd="$1" '
            /^\.SS / { name = $2; gsub(/"/, "", name); inside = (name == cmd) }
            /^\.SH / { inside = 0 }
            inside'
}

if [ "$commands" != "$page_commands" ]; then
    fault "commands differ (< --help, > page):
$(diff <(echo "$commands") <(echo "$page_commands") | grep '^[<>]')"
fi

all_command_options=
for cmd in $commands; do
    from_help=$("$program" "$cmd" --help | options_in | without_help)
    from_page=$(section_of "$cmd" | options_in | without_help)
    all_command_options=$(printf '%s\n%s\n' "$all_command_options" "$from_help")
    if [ "$from_help" != "$from_page" ]; then
        fault "options of '$cmd' differ (< '$program $cmd --help', > its section of the page):
$(diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]')"
    fi
done

# The program's own options: those of --help outside the commands' own.
own_from_help=$(comm -23 <(echo "$help" | options_in) \
    <(echo "$all_command_options" | sed '/^$/d' | sort -u) | sort -u)
own_from_page=$(source_text | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | options_in)
if [ "$own_from_help" != "$own_from_page" ]; then
    fault "the program's options differ (< '$program --help', > the page's OPTIONS):
$(diff <(echo "$own_from_help") <(echo "$own_from_page") | grep '^[<>]')"
fi

# Every option the page names anywhere is one the program has.
known=$(printf '%s\n%s\n' "$own_from_help" "$all_command_options" | sed '/^$/d' | sort -u)
unknown=$(comm -13 <(echo "$known") <(source_text | grep -v '^\.TH' | options_in))
[ -z "$unknown" ] || fault "the page names options the program does not have: $unknown"

if [ "$faults" -ne 0 ]; then
    echo "$faults fault(s) in $page"
    exit 1
fi
echo "PASS: $page matches $program --help ($(echo "$commands" | grep -c . || true) commands, options: $(echo "$known" | tr '\n' ' '))"

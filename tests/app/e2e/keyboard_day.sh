#!/usr/bin/env bash
# End-to-end: a working day by the keyboard alone, on the real program under Xvfb and openbox
# (twm with WM=twm). Customers, reached through the menus' access keys: three records begun
# with Add and typed (Tab from the last box reaches Add, and Space presses it; Alt+A right
# after typing; typing right after Alt+A lands in NAME), one Find, an edit, a Delete. The
# checking ledger, from the Tools menu: three entries, the first typed straight into the empty
# table, the last one left unsaved and stored by Exit (Ctrl+Q). The tables are read back with
# python's dbf module after each step and at the end.
#
# No step waits a fixed time: each waits for the window it needs to be active, or for the
# table to hold what was stored.
#
# usage: keyboard_day.sh <tallymoor executable> [<folder for a screenshot on failure>]
#        <tallydb executable>
# Exit 77 (skipped) when Xvfb, the window manager, xdotool or python's dbf module are missing.
set -u

app=${1:?usage: keyboard_day.sh <tallymoor> [<artifact folder>] <tallydb>}
artifacts=${2:-}
tallydb=${3:?usage: keyboard_day.sh <tallymoor> [<artifact folder>] <tallydb>}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init app-keyboard-day-e2e "$artifacts" Xvfb xdotool xwininfo
python=/usr/bin/python3
"$python" -c 'import dbf' 2>/dev/null || {
    echo "SKIP: python's dbf module is missing (scripts/deps.sh --test installs it)"
    exit 77
}
"$tallydb" init "$HOME/Tally" >/dev/null || fail "tallydb init failed"

# rows TABLE: the table's records as python's dbf module reads them, one a line: "*" for a
# deleted record or " ", then the values joined by "|" (text unpadded, numbers with the field's
# decimals, dates YYYY-MM-DD).
rows() {
    "$python" - "$HOME/Tally/$1.dbf" <<'PY'
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    values = []
    for n in t.field_names:
        kind, length, decimals, _ = t.field_info(n)
        v = r[n]
        if v is None:
            values.append("")
        elif kind in (ord("N"), ord("F")):
            values.append("%.*f" % (decimals, v))
        elif kind == ord("D"):
            values.append(v.isoformat())
        else:
            values.append(str(v).rstrip(" "))
    print(("*" if dbf.is_deleted(r) else " ") + "|".join(values))
t.close()
PY
}

# holds TABLE LINE...: the table's records are exactly these lines.
holds() {
    local table=$1 want
    shift
    want=$(printf '%s\n' "$@")
    [ "$(rows "$table" 2>/dev/null)" = "$want" ]
}

# expect_rows TABLE WHAT LINE...: waits up to 60 s for the table to hold exactly these lines.
expect_rows() {
    local table=$1 what=$2
    shift 2
    wait_until 60 holds "$table" "$@" ||
        fail "$what: $table holds
$(rows "$table")
not
$(printf '%s\n' "$@")"
    echo "ok: $what"
}

is_active() { e2e_is_active "$1"; }

# window_up VAR REGEX WHAT: the window titled REGEX is on screen and has the keyboard.
window_up() {
    e2e_wait_window "$1" "$2"
    wait_until 60 is_active "${!1}" || fail "$3 does not have the keyboard"
}

gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

key() { xdotool key --clearmodifiers "$@"; }
# fill TEXT...: types each text into a box, Tab between them (an empty text leaves a box empty).
fill() {
    local first=1 text
    for text in "$@"; do
        [ $first = 1 ] || key Tab
        first=0
        [ -n "$text" ] && xdotool type --delay 15 -- "$text"
    done
}

e2e_start_x
e2e_start_app "$app"
window_up main '^Tallymoor v3\.12$' "the main window"

# --- Customers, by the menus' access keys: Databases, Company Data, Customers.
key alt+d c u
window_up customers '^Customers$' "the Customers editor"

# The first record: Add on the empty table, every box by Tab; Tab from FAX reaches Add and
# Space presses it, which stores the record and begins the next in NAME.
key alt+a
fill "Ann Archer" "1 Oak St" "Shelbyville" "IL" "62565" "555-0101" "555-0102"
key Tab space
expect_rows Customer "Tab from the last box, then Space, stores the first record" \
    " Ann Archer|1 Oak St|Shelbyville|IL|62565|555-0101|555-0102"

# The second: typed straight away in NAME, then Alt+A, and the third typed right after it.
fill "Bert Brown" "" "Shelbyville"
key alt+a
fill "Cy Cole" "9 Elm Rd"
expect_rows Customer "Alt+A stores the second record, typed from NAME" \
    " Ann Archer|1 Oak St|Shelbyville|IL|62565|555-0101|555-0102" \
    " Bert Brown||Shelbyville||||"
# Ctrl+Page Up stores the third and moves off it.
key ctrl+Prior
expect_rows Customer "the record keys store the third record" \
    " Ann Archer|1 Oak St|Shelbyville|IL|62565|555-0101|555-0102" \
    " Bert Brown||Shelbyville||||" \
    " Cy Cole|9 Elm Rd|||||"

# Find: Ctrl+F, the text, Enter; Esc closes the window and gives the keyboard back to the
# editor, in the box the user was in (ADDRESS).
key ctrl+f
window_up find '^Find$' "the Find window"
xdotool type --delay 15 "Bert"
key Return Escape
wait_until 60 gone '^Find$' || fail "Esc did not close the Find window"
wait_until 60 is_active "$customers" || fail "closing Find did not give the editor the keyboard"

# An edit of the record found, stored by the next-record key; then Delete (Alt+D) on the
# record that key moved to.
key ctrl+a
xdotool type --delay 15 "2 Pine Ave"
key ctrl+Next
expect_rows Customer "the record found takes the edit" \
    " Ann Archer|1 Oak St|Shelbyville|IL|62565|555-0101|555-0102" \
    " Bert Brown|2 Pine Ave|Shelbyville||||" \
    " Cy Cole|9 Elm Rd|||||"
key alt+d
expect_rows Customer "Alt+D deletes the record shown" \
    " Ann Archer|1 Oak St|Shelbyville|IL|62565|555-0101|555-0102" \
    " Bert Brown|2 Pine Ave|Shelbyville||||" \
    "*Cy Cole|9 Elm Rd|||||"

# Close (Alt+C): the main window has the keyboard again.
key alt+c
wait_until 60 gone '^Customers$' || fail "Alt+C did not close the editor"
wait_until 60 is_active "$main" || fail "the main window did not get the keyboard back"

# --- The checking ledger: Tools, Account Manager; Enter on Checking, the chooser's first
# button.
key alt+t a
window_up chooser '^Account Manager!$' "the account chooser"
key Return
window_up ledger '^Checking Account Manager!$' "the checking ledger"

# Three entries (NUMBER, in the grid alone, stays empty): typed straight into the empty table's
# first box (the first character begins the record), then Update; Add, the boxes, Tab to Add
# and Space; the third left being typed.
fill "2024-01-15" "1001" "First Bank" "100" "50" "20" "130"
key alt+u
expect_rows checking "Update stores the first entry" \
    " |2024-01-15|1001|First Bank|100.00|50.00|20.00|130.00"
key alt+a
fill "2024-01-16" "1001" "First Bank" "130" "10" "0" "140"
key Tab space
fill "2024-01-17" "1001" "First Bank" "140" "0" "15" "125"
expect_rows checking "Tab from ENDING_BAL, then Space, stores the second entry" \
    " |2024-01-15|1001|First Bank|100.00|50.00|20.00|130.00" \
    " |2024-01-16|1001|First Bank|130.00|10.00|0.00|140.00"

# Close the ledger with the third entry unsaved, the chooser with Esc; Ctrl+Q (File > Exit)
# stores the entry and ends the program.
key alt+c
wait_until 60 gone '^Checking Account Manager!$' || fail "Alt+C did not close the ledger"
wait_until 60 is_active "$chooser" || fail "the chooser did not get the keyboard back"
key Escape
wait_until 60 gone '^Account Manager!$' || fail "Esc did not close the chooser"
wait_until 60 is_active "$main" || fail "the main window did not get the keyboard back"
key ctrl+q
e2e_wait_exit 60
[ "$app_status" = 0 ] || fail "the program ended with status $app_status"

expect_rows checking "Exit stored the entry still being typed" \
    " |2024-01-15|1001|First Bank|100.00|50.00|20.00|130.00" \
    " |2024-01-16|1001|First Bank|130.00|10.00|0.00|140.00" \
    " |2024-01-17|1001|First Bank|140.00|0.00|15.00|125.00"
expect_rows Customer "the customers as the day left them" \
    " Ann Archer|1 Oak St|Shelbyville|IL|62565|555-0101|555-0102" \
    " Bert Brown|2 Pine Ave|Shelbyville||||" \
    "*Cy Cole|9 Elm Rd|||||"
echo "PASS"

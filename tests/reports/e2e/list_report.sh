#!/usr/bin/env bash
# End-to-end: the List window and a report, on the real program under Xvfb and openbox. The
# vendors editor opened from the toolbar; Ctrl+L opens its List window; a filter typed there
# and Enter make the vendor found current on the editor (its NAME box read through the
# clipboard); the List window's Ctrl+P opens the Reports window on the list, whose Save PDF
# writes it through the real file dialog; pdftotext reads the PDF back. Then the main window's
# Reports menu: income and expenses by month, saved as CSV and read back by Python's csv
# module.
#
# usage: list_report.sh <tallymoor> <artifact folder> <tallydb>
# Exit 77 (skipped) when Xvfb, openbox, xdotool, xclip, pdftotext or python3 are missing.
set -u

app=${1:?usage: list_report.sh <tallymoor> <artifact folder> <tallydb>}
artifacts=${2:-}
tallydb=${3:?usage: list_report.sh <tallymoor> <artifact folder> <tallydb>}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init reports-list-e2e "$artifacts" Xvfb openbox xdotool xwininfo xclip pdftotext python3

"$tallydb" init "$HOME/Tally" >/dev/null || fail "tallydb init did not make the data folder"
cat >"$E2E_WORK/vendors.csv" <<'CSV'
NAME,ADDRESS,CITY,STATE,ZIP,PHONE
Harbor Paper Supply,14 Wharf Street,Portland,ME,04101,(207) 555-0142
Keystone Hardware,880 Mill Road,Lancaster,PA,17601,(717) 555-0199
Blue Ridge Coffee,3 Summit Ave,Asheville,NC,28801,(828) 555-0107
Acme Flour,1 Mill Lane,Bangor,ME,04401,(207) 555-0188
CSV
year=2027
cat >"$E2E_WORK/income.csv" <<CSV
AMOUNT,FROM,FOR,DATE,NOTES
"1,250.50",Cafe Nook,bread,01/10/$year,
300,Harbor Inn,rolls,Feb 2 $year,
about 40,Market stall,honey cake,$year-02-05,
75,Hill Church,buns,12/20/$((year - 1)),
CSV
cat >"$E2E_WORK/zeft.csv" <<CSV
AMOUNT,TO,FOR,DATE,NOTES
400,Landlord,rent,01/15/$year,
CSV
"$tallydb" import "$HOME/Tally/Vendors.dbf" "$E2E_WORK/vendors.csv" >/dev/null &&
    "$tallydb" import "$HOME/Tally/Income.dbf" "$E2E_WORK/income.csv" >/dev/null &&
    "$tallydb" import "$HOME/Tally/Zeft.dbf" "$E2E_WORK/zeft.csv" >/dev/null ||
    fail "could not fill the fixture tables"
export LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8

key() { xdotool key --clearmodifiers "$@" && e2e_settle; }

# The box that has the focus shows $1 (read through the clipboard). Tries for a few seconds.
box_shows() {
    local i
    for ((i = 0; i < 10; i++)); do
        key ctrl+a ctrl+c
        [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && return 0
    done
    return 1
}

# Saves through the file dialog that the command opens: the name typed over the one proposed.
save_as() {
    local dialog
    e2e_wait_window dialog "$1" 60
    e2e_activate "$dialog" || fail "the file dialog \"$1\" did not take the keyboard"
    key ctrl+a
    xdotool type --delay 10 "$2"
    key Return
    wait_until 60 test -s "$2" || fail "the file dialog \"$1\" did not save $2"
}

e2e_start_x
e2e_start_app "$app"
e2e_wait_window main '^Tallymoor v3\.12$'
e2e_wait_active "$main"
e2e_main_geometry "$main"
e2e_toolbar 120  # SSCommand1, the vendors editor
e2e_wait_window editor '^Vendors$'
e2e_wait_active "$editor"
box_shows "Harbor Paper Supply" || fail "the editor did not open on the first vendor"

# Ctrl+L: the List window; a filter, then Enter: the vendor found is current on the editor.
key ctrl+l
e2e_wait_window list '^Vendors List$'
e2e_activate "$list" || fail "the List window did not take the keyboard"
key alt+f
xdotool type --delay 20 "keystone"
e2e_settle
key Return
e2e_activate "$editor" || fail "the editor did not become active again"
box_shows "Keystone Hardware" || fail "Enter in the List window did not make Keystone current"

# Ctrl+P in the List window: the Reports window on the list; Save PDF.
e2e_activate "$list" || fail "the List window did not become active again"
key ctrl+p
e2e_wait_window reports '^Reports$'
e2e_activate "$reports" || fail "the Reports window did not take the keyboard"
key alt+d
save_as '^Save PDF$' "$E2E_WORK/vendors.pdf"
text=$(pdftotext -layout "$E2E_WORK/vendors.pdf" -)
echo "$text"
for expected in "Vendors" "Table Vendors" "1 of 4 records with \"keystone\" in any field" \
    "Keystone Hardware" "880 Mill Road" "Page 1 of 1"; do
    grep -qF "$expected" <<<"$text" || fail "the PDF does not show \"$expected\""
done
grep -qF "Harbor Paper Supply" <<<"$text" && fail "the PDF lists a vendor the filter left out"
key Escape  # the Reports window
e2e_activate "$list" && key Escape
e2e_activate "$editor" && key alt+c

# Reports > Income and Expenses by Month from the main window, for the year 2027 typed into the
# period's boxes as people write dates, saved as CSV.
wait_until 60 e2e_activate "$main" || fail "the main window did not become active again"
key alt+r i
e2e_wait_window reports '^Reports$'
e2e_activate "$reports" || fail "the Reports window did not take the keyboard"
key alt+m ctrl+a
xdotool type --delay 20 "1/1/$year"
key alt+o ctrl+a
xdotool type --delay 20 "December 31, $year"
key alt+c
save_as '^Save CSV$' "$E2E_WORK/months.csv"
rows=$(python3 -c 'import csv,sys
for row in csv.reader(open(sys.argv[1], newline="", encoding="utf-8-sig")): print("|".join(row))' \
    "$E2E_WORK/months.csv")
echo "$rows"
for expected in "Month|Income|Expenses|Net|Income entries|Expense entries" \
    "January $year|1250.50|400.00|850.50|1|1" "February $year|300.00|0.00|300.00|1|0" \
    "December $year|0.00|0.00|0.00|0|0" "Total $year|1550.50|400.00|1150.50|2|1" \
    "Income record 3, AMOUNT: \"about 40\""; do
    grep -qF "$expected" <<<"$rows" || fail "the CSV does not hold \"$expected\""
done
[ "$(grep -c '^Total' <<<"$rows")" = 1 ] || fail "the CSV holds more than this year's total"
key Escape

key alt+f x
e2e_wait_exit 10
echo "PASS"

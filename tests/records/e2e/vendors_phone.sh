#!/usr/bin/env bash
# End-to-end: the real program under Xvfb and openbox. Opens the vendors editor from the first toolbar
# button, types a phone number, moves to the next record with the data control's arrow,
# closes the editor, exits, and reads the table file back with shapelib's dbfdump.
#
# usage: vendors_phone.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, openbox, xdotool or the shapelib tools are missing.
set -u

app=${1:?usage: vendors_phone.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init records-e2e "$artifacts" Xvfb openbox xdotool xwininfo dbfcreate dbfadd dbfdump

# A data folder with two vendors in the temporary HOME.
mkdir -p "$HOME/Tally"
(
    cd "$HOME/Tally" &&
        dbfcreate Vendors -s NAME 20 -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 24 &&
        dbfadd Vendors.dbf "Acme Supply" "1 Main St" "Springfield" "IL" "62701" "" &&
        dbfadd Vendors.dbf "Bolt and Nut" "9 Side Rd" "Shelbyville" "IL" "62565" ""
) >/dev/null || fail "could not make the fixture table"

e2e_start_x
# Design places are in twips; at 96 dpi a pixel is 15 twips.
e2e_start_main "$app"
e2e_open_vendors

# PHONE (txtFields_5) lies at 2040, 1635 (3375 x 285) on the editor.
e2e_vendors_origin
click_at $((ed_x + $(px 3727))) $((ed_y + $(px 1777)))
xdotool key ctrl+a && xdotool type --delay 20 "217-555-0199"
e2e_settle

# Data1: 0, 5010, 9510 x 300; the next arrow is the second button from its right end.
click_at $((ed_x + $(px 9510) - 40)) $((ed_y + $(px 5160)))

# Leaving the record wrote it: the file holds the change while the program still runs.
phone_stored() { (cd "$HOME/Tally" && dbfdump Vendors.dbf | awk 'NR == 2') | grep -q "217-555-0199"; }
wait_until 60 phone_stored || fail "moving to the next record did not store the change"

# Close (Command1: 5640, 4440, 3735 x 495), then Exit (SSCommand13, left 5040).
click_at $((ed_x + $(px 7507))) $((ed_y + $(px 4687)))
e2e_wait_active "$main"
e2e_toolbar 5040

e2e_wait_exit 60

dump=$(cd "$HOME/Tally" && dbfdump Vendors.dbf)
echo "$dump"
first=$(echo "$dump" | awk 'NR == 2')
case "$first" in
    *"Acme Supply"*"217-555-0199"*) ;;
    *) fail "the first vendor's PHONE was not stored: $first" ;;
esac
case "$(echo "$dump" | awk 'NR == 3')" in
    *"Bolt and Nut"*) ;;
    *) fail "the second vendor changed" ;;
esac
echo "PASS"

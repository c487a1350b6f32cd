#!/usr/bin/env bash
# End-to-end: a new user's first run of the real program under Xvfb and openbox (twm with
# WM=twm). With an empty HOME the program asks, over its main window, whether to create the
# data folder; Enter answers Yes. Then the Vendors editor from the first toolbar button takes a
# new record (Add, a name, the data control's next arrow), Close and Exit end the program, and
# shapelib's dbfdump reads the record back from the table the program created.
#
# usage: first_run.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, the window manager, xdotool or the shapelib tools are missing.
set -u

app=${1:?usage: first_run.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init shell-first-run "$artifacts" Xvfb xdotool xwininfo xprop dbfdump

[ -e "$HOME/Tally" ] && fail "the new HOME already holds a data folder"

e2e_start_x
e2e_start_app "$app"
e2e_wait_window main '^Tallymoor v3\.12$'

# The question, titled "Tallymoor", lies over the main window (its transient) and has the
# keyboard focus, so Enter presses its default button, Yes.
e2e_wait_window question '^Tallymoor$'
xprop -id "$question" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")" ||
    fail "the question is not a transient of the main window: $(xprop -id "$question" WM_TRANSIENT_FOR)"
e2e_answer_first_run
e2e_main_geometry "$main"
# The Vendors editor opens on the new table without a data error.
e2e_open_vendors

# A new vendor; then Data1, at 0, 5010 (9510 x 300) on the editor, with the next arrow second
# from its right end; Close (Command1) at 5640, 4440 (3735 x 495).
e2e_add_vendor "First Run Supply"
click_at $((ed_x + $(px 9510) - 40)) $((ed_y + $(px 5160)))
# click_at returns once the program has handled the click: the move is done, and a data
# error would be on screen (or at least made: the window manager may not have shown it yet).
[ -z "$(e2e_error_boxes)" ] || fail "moving to the next record showed a data error"

# Moving on wrote the record: the file holds it while the program still runs.
vendor_stored() { (cd "$HOME/Tally" && dbfdump Vendors.dbf | awk 'NR == 2') | grep -q "First Run Supply"; }
vendor_stored || fail "moving on did not store the new vendor"

# Close, then Exit (SSCommand13, left 5040).
click_at $((ed_x + $(px 7507))) $((ed_y + $(px 4687)))
e2e_wait_active "$main"
e2e_toolbar 5040
e2e_wait_exit 60
[ "$app_status" -eq 0 ] || fail "the program ended with status $app_status"

dump=$(cd "$HOME/Tally" && dbfdump Vendors.dbf)
echo "$dump"
[ "$(echo "$dump" | wc -l)" -eq 2 ] || fail "Vendors.dbf holds other than the one new record"
case "$(echo "$dump" | awk 'NR == 2')" in
    "First Run Supply"*) ;;
    *) fail "the new vendor was not stored: $(echo "$dump" | awk 'NR == 2')" ;;
esac
echo "PASS"

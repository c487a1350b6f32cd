#!/usr/bin/env bash
# End-to-end: the keyboard alone, on the real program under Xvfb and openbox (twm with WM=twm).
# After the vendors editor is opened from the toolbar: Tab through the boxes to PHONE, type,
# store and move with Ctrl+Page Down; type a number the table cannot hold, answer the messages
# (before that, one click on the disabled main window, which leaves the message box over the
# editor on top and active), Esc brings the stored number back (read from the box through the
# clipboard) and the next move goes without a message; Alt+C closes the editor; Help > About by
# the keyboard, closed with Enter and once more with Esc; File > Exit. The table is read back
# with shapelib's dbfdump.
#
# usage: vendors_keyboard.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, the window manager, xdotool, xclip or the shapelib tools are
# missing.
set -u

app=${1:?usage: vendors_keyboard.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init records-keyboard-e2e "$artifacts" Xvfb xdotool xwininfo xclip dbfcreate dbfadd \
    dbfdump

# Three vendors; PHONE holds 10 characters in this table, fewer than the box takes (24).
mkdir -p "$HOME/Tally"
(
    cd "$HOME/Tally" &&
        dbfcreate Vendors -s NAME 20 -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 10 &&
        dbfadd Vendors.dbf "Acme Supply" "1 Main St" "Springfield" "IL" "62701" "111-1111" &&
        dbfadd Vendors.dbf "Bolt and Nut" "9 Side Rd" "Shelbyville" "IL" "62565" "222-2222" &&
        dbfadd Vendors.dbf "Cog Works" "5 Mill Ln" "Capital City" "IL" "62702" "333-3333"
) >/dev/null || fail "could not make the fixture table"

phone_of() { # the PHONE of record $1 as dbfdump shows it
    (cd "$HOME/Tally" && dbfdump Vendors.dbf) | awk -v n=$(($1 + 1)) 'NR == n' |
        grep -o '[0-9][0-9][0-9]-[0-9]*' | tail -n1
}

phone_is() { [ "$(phone_of "$1")" = "$2" ]; }

# Windows of the program titled "Data Event Error" that are on screen.
message_boxes() { xdotool search --onlyvisible --name '^Data Event Error$' 2>/dev/null; }
messages_up() { [ -n "$(message_boxes)" ]; }

# The About box: the program's one visible window of its size (Form2: 5745 x 5655 twips).
about_visible() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        window_origin "$id"
        [ "$WW" = "$(px 5745)" ] && [ "$WH" = "$(px 5655)" ] && return 0
    done
    return 1
}

about_gone() { ! about_visible; }
editor_gone() { ! xdotool search --onlyvisible --name '^Vendors$' >/dev/null 2>&1; }

e2e_start_x
e2e_start_main "$app"
# SSCommand1 ("Vendors Database").
e2e_open_vendors

# The editor opens with the focus in its first box; five Tabs reach PHONE.
e2e_box_shows "Acme Supply" || fail "the editor did not open with the focus on NAME"
e2e_key Tab Tab Tab Tab Tab
e2e_box_shows "111-1111" || fail "five Tabs did not reach PHONE"
xdotool type --delay 20 "555-0199"
e2e_key ctrl+Next
wait_until 60 phone_is 1 "555-0199" || fail "Ctrl+Page Down did not store the change"
e2e_box_shows "222-2222" || fail "Ctrl+Page Down did not move to the next record in PHONE"

# Too long for the table: the write is refused, the messages answered with Enter.
xdotool type --delay 20 "217-555-0199"
xdotool key --clearmodifiers ctrl+Next
wait_until 60 messages_up || fail "a number too long for the table was not refused"
# A click on the disabled main window's title bar leaves the box over the editor on top and
# active: the editor never comes above its own modal box (once the window manager and the
# program have both answered the click).
box=$(message_boxes | head -n1)
e2e_wait_active "$box"
window_origin "$main"
click_at $((WX + 200)) $((WY - 8))
top_window() { e2e_stacking | tail -n1; }
box_on_top() { [ "$(top_window)" = "$box" ]; }
wait_until 60 box_on_top || fail "a click on the main window put $(top_window) above the message box $box"
wait_until 60 e2e_is_active "$box" ||
    fail "a click on the main window made $(e2e_active_window) active, not the message box"
e2e_answer_error_boxes 4
[ -z "$(e2e_error_boxes)" ] || fail "the messages did not close"
[ "$(phone_of 2)" = "222-2222" ] || fail "the refused number changed the table"
e2e_activate "$editor" || fail "the editor did not become active again"
e2e_key Escape
e2e_box_shows "222-2222" || fail "Esc did not bring the stored number back"
e2e_key ctrl+Next
e2e_box_shows "333-3333" || fail "the move after Esc did not reach record 3"
[ -z "$(e2e_error_boxes)" ] || fail "the move after Esc still raised a message"

# Close by its access key; About by the Help menu, closed with Enter, then with Esc.
e2e_key alt+c
wait_until 60 editor_gone || fail "Alt+C did not close the editor"
e2e_activate "$main" || fail "the main window did not become active again"
for closer in Return Escape; do
    e2e_key alt+h Down Return
    wait_until 60 about_visible || fail "Help > About did not open the About box"
    e2e_key "$closer"
    wait_until 60 about_gone || fail "$closer did not close the About box"
done

# File > Exit (its access key, past Back Up Now and Restore): the main window takes the
# keyboard again, so the program ends.
e2e_key alt+f x
e2e_wait_exit 60

dump=$(cd "$HOME/Tally" && dbfdump Vendors.dbf)
echo "$dump"
[ "$(phone_of 1)" = "555-0199" ] || fail "the first vendor's PHONE was not kept"
[ "$(phone_of 2)" = "222-2222" ] || fail "the second vendor's PHONE changed"
[ "$(phone_of 3)" = "333-3333" ] || fail "the third vendor's PHONE changed"
echo "PASS"

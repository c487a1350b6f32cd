#!/usr/bin/env bash
# End-to-end: windows where people expect them, on the real program under Xvfb and openbox (twm
# with WM=twm).
# - The help window opens beside the window that asked, on the side with room, inside the
#   screen: beside the main window from Help, beside the editor from F1 there; Esc closes it
#   and gives the keyboard back to the window the user was in.
# - Moved on the screen, the main window takes its forms along: the editor opens at its
#   design place relative to the main window, and reaches the main window's right edge.
# - One rule for activation: a click on the disabled main window, on its title bar or on its
#   status bar alike, brings forward the window the user was last in of those over it (the
#   Find window, or the editor); closing Find returns to the window the user was in before it
#   (the editor, not the calculator over it).
# Each step waits for the window it expects to be active, never a fixed time.
#
# usage: windows_placement.sh <tallymoor> [<artifact folder>] <tallydb>
# Exit 77 (skipped) when Xvfb, the window manager, xdotool, xprop or xwininfo are missing.
set -u

app=${1:?usage: windows_placement.sh <tallymoor> [<artifact folder>] <tallydb>}
artifacts=${2:-}
tallydb=${3:?usage: windows_placement.sh <tallymoor> [<artifact folder>] <tallydb>}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init shell-windows-placement-e2e "$artifacts" Xvfb xdotool xprop xwininfo
"$tallydb" init "$HOME/Tally" >/dev/null || fail "tallydb init failed"

is_active() { e2e_is_active "$1"; }
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
key() { xdotool key --clearmodifiers "$@"; }
name_of() { xdotool getwindowname "$1" 2>/dev/null; }

# expect_active ID WHAT: ID gets the keyboard within 60 s.
expect_active() {
    wait_until 60 is_active "$1" || fail "$2: the active window is '$(name_of "$(e2e_active_window)")'"
    echo "ok: $2"
}

# expect_beside HELP OTHER WHAT: the help window's frame lies inside the 1024x768 screen and
# does not overlap OTHER's frame.
expect_beside() {
    e2e_frame "$2"
    local ox=$FX oy=$FY ow=$FW oh=$FH
    e2e_frame "$1"
    [ $FX -ge 0 ] && [ $FY -ge 0 ] && [ $((FX + FW)) -le 1024 ] && [ $((FY + FH)) -le 768 ] ||
        fail "$3: the help window at $FX,$FY ${FW}x$FH runs off the screen"
    if [ $FX -lt $((ox + ow)) ] && [ $ox -lt $((FX + FW)) ] &&
        [ $FY -lt $((oy + oh)) ] && [ $oy -lt $((FY + FH)) ]; then
        fail "$3: the help window at $FX,$FY ${FW}x$FH lies over $ox,$oy ${ow}x$oh"
    fi
    echo "ok: $3"
}

e2e_start_x
e2e_start_app "$app"
e2e_wait_window main '^Tallymoor v3\.12$'
expect_active "$main" "the main window has the keyboard"

# --- Help from the main window: beside it; Esc gives the keyboard back.
key alt+h i
e2e_wait_window help '^Tallymoor Help$'
expect_active "$help" "Help > Index opens the help window"
expect_beside "$help" "$main" "the help window opens beside the main window"
key Escape
wait_until 60 gone '^Tallymoor Help$' || fail "Esc did not close the help window"
expect_active "$main" "closing the help window gives the main window the keyboard back"

# --- The main window moved: the editor opens where its design puts it relative to the
# main window, reaching the main window's right edge.
window_origin "$main"
x0=$WX y0=$WY
# Still leaving room at its right for the help window (at least 320 pixels wide).
xdotool windowmove "$main" 30 90
moved() {
    window_origin "$main"
    [ "$WX" != "$x0" ] || [ "$WY" != "$y0" ]
}
wait_until 60 moved || fail "the main window did not move"
e2e_main_geometry "$main"
e2e_toolbar 120
e2e_wait_window editor '^Vendors$'
expect_active "$editor" "the Vendors editor opens"
e2e_frame "$main"
mfx=$FX mfy=$FY
window_origin "$main"
mx=$WX mw=$WW
e2e_frame "$editor"
# Where the design puts it with the main window at its own design place: the design places
# of both (30, 1305 and 15, 645) are those of their frames.
want="$(px $((30 - 15))),$(px $((1305 - 645)))"
[ "$((FX - mfx)),$((FY - mfy))" = "$want" ] ||
    fail "the editor's frame lies at $FX,$FY, $((FX - mfx)),$((FY - mfy)) from the moved main window's, not $want"
# Its client area reaches the main window's right edge: no strip of the main window shows;
# exactly to the edge where the editor has no frame of its own (a border of twm's lies
# beyond it).
window_origin "$editor"
[ $((WX + WW)) -ge $((mx + mw)) ] ||
    fail "the editor ends at x $((WX + WW)), the main window at $((mx + mw)): a strip of it shows"
[ "$FX,$FW" != "$WX,$WW" ] || [ $((WX + WW)) = $((mx + mw)) ] ||
    fail "the editor ends at x $((WX + WW)), beyond the main window's edge at $((mx + mw))"
echo "ok: the editor opens with the moved main window, across its width"

# --- F1 in the editor: the help window beside the editor; Esc back to the editor.
key F1
e2e_wait_window help '^Tallymoor Help$'
expect_active "$help" "F1 opens the help window"
expect_beside "$help" "$editor" "the help window opens beside the editor that asked"
key Escape
wait_until 60 gone '^Tallymoor Help$' || fail "Esc did not close the help window"
expect_active "$editor" "closing the help window gives the editor the keyboard back"

# --- The Find window, the user's last: a click on the disabled main window's title bar, and
# one on its status bar, bring it forward, coming from another window (the help window).
key ctrl+f
e2e_wait_window find '^Find$'
expect_active "$find" "Ctrl+F opens the Find window"
from_help() { e2e_activate "$help" || fail "the help window did not become active"; }
key F1
e2e_wait_window help '^Tallymoor Help$'
wait_until 60 is_active "$help" || fail "F1 in the Find window did not open the help window"
window_origin "$main"
click_at $((WX + 300)) $((WY - 8))
expect_active "$find" "a click on the main window's title bar brings the Find window forward"
from_help
window_origin "$main"
click_at $((WX + WW - 60)) $((WY + WH - 8))
expect_active "$find" "a click on the main window's status bar brings the Find window forward"
# The editor the user's last: the same clicks bring the editor.
e2e_activate "$editor" || fail "the editor did not become active"
from_help
window_origin "$main"
click_at $((WX + WW - 60)) $((WY + WH - 8))
expect_active "$editor" "with the editor the user's last, a click on the main window brings it"
key Escape  # nothing to undo in the editor: it stays
from_help
key Escape
wait_until 60 gone '^Tallymoor Help$' || fail "Esc did not close the help window"
expect_active "$editor" "closing the help window goes back to the editor"
key alt+c
wait_until 60 gone '^Vendors$' || fail "Alt+C did not close the editor"
expect_active "$main" "Close gives the main window the keyboard"

# --- Expenses with its monthly calculator: the user back in the editor, Ctrl+F, Esc: the
# editor has the keyboard again, not the calculator.
e2e_main_geometry "$main"
e2e_toolbar 3720
e2e_wait_window expenses '^Expenses$'
expect_active "$expenses" "the Expenses editor opens"
window_origin "$expenses"
click_at $((WX + $(px 6007))) $((WY + $(px 4927)))  # Monthly
e2e_wait_window calculator '^Monthly Expenses$'
expect_active "$calculator" "Monthly opens the calculator"
window_origin "$expenses"
click_at $((WX + $(px 600))) $((WY + $(px 4000)))  # the notes pane
expect_active "$expenses" "a click in the editor gives it the keyboard"
key ctrl+f
e2e_wait_window find '^Find$'
expect_active "$find" "Ctrl+F opens the editor's Find window"
key Escape
wait_until 60 gone '^Find$' || fail "Esc did not close the Find window"
expect_active "$expenses" "closing Find returns to the editor, not to the calculator"
echo "PASS"

#!/usr/bin/env bash
# End-to-end: the real program under Xvfb and openbox (twm with WM=twm). Every kind of window
# belongs to its owner, so the window manager never buries it under the disabled main window:
# - each window's WM_TRANSIENT_FOR names its owner: a record editor, the account chooser and
#   the About box the main window, a ledger the chooser, a calculator its editor, the help
#   window the main window, a message box and the print and file dialogs the window that
#   showed them;
# - a click on the disabled main window's title bar or client area leaves the open module
#   form in front (a pixel of its notes pane, grid, total box or panel is still the form's)
#   and active; a ledger above the chooser, a calculator above its editor stay the ones, and
#   the chooser under the ledger stays above the main window (twm raises the main window
#   alone);
# - an editor shown again comes back where it was.
# The program's windows are found by the window manager's stacking order (the newest is on
# top), not by their titles.
#
# usage: window_owners.sh <tallymoor> <artifact folder> <tallydb>
# Exit 77 (skipped) when Xvfb, the window manager, xdotool, xprop, xwininfo or ImageMagick are
# missing.
set -u

app=${1:?usage: window_owners.sh <tallymoor> <artifact folder> <tallydb>}
artifacts=${2:-}
tallydb=${3:?usage: window_owners.sh <tallymoor> <artifact folder> <tallydb>}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init shell-e2e-windows "$artifacts" Xvfb xdotool xprop xwininfo import

# Every table but the customers': opening that editor raises a data error message.
"$tallydb" init "$HOME/Tally" >/dev/null || fail "tallydb init failed"
rm -f "$HOME/Tally/Customer.dbf"

dec() { printf '%d' "$1"; }
# A step run in $(...) that failed: its message was captured; say it and stop.
died() {
    echo "$1"
    exit 1
}

top_window() { e2e_stacking | tail -n1; }
transient_for() {
    local t
    t=$(xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
    [ -n "$t" ] && dec "$t"
}

# new_top OLD...: waits for a window that is none of OLD to be on top; prints its id.
top_is_new() {
    local top old
    top=$(top_window)
    for old in "$@"; do
        [ "$top" = "$old" ] && return 1
    done
    [ -n "$top" ] || return 1
    xwininfo -id "$top" | grep -q 'Map State: IsViewable'
}
new_top() {
    wait_until 60 top_is_new "$@" || fail "no new window came to the front"
    top_window
}
gone() { ! e2e_is_viewable "$1"; }
wait_gone() { wait_until 60 gone "$1" || fail "$2 is still on screen"; }

# expect_owner WINDOW OWNER WHAT
expect_owner() {
    local t
    t=$(transient_for "$1")
    [ "$t" = "$2" ] || fail "$3: WM_TRANSIENT_FOR is '${t:-none}', expected the window $2"
    echo "ok: $3 is a transient of its owner"
}

# expect_place WINDOW LEFT TOP WIDTH HEIGHT WHAT (design twips): the form kept its place and
# size on the screen: the design's place is that of the form's frame (none under openbox, a
# border under twm), its size that of the form itself.
expect_place() {
    e2e_frame "$1"
    local want="$(px "$2"),$(px "$3") $(px "$4")x$(px "$5")"
    [ "$FX,$FY ${WW}x$WH" = "$want" ] || fail "$6 lies at $FX,$FY ${WW}x$WH, not at $want"
}

# expect_front FORM X Y RGB WHAT: the pixel at X, Y of FORM (offsets in twips) has colour RGB
# and FORM is the active window, after the disabled main window was clicked (once the window
# manager has restacked the windows and the program has handed the activation on).
pixel_is() { [ "$(pixel_at "$1" "$2")" = "$3" ]; }
expect_front() {
    window_origin "$1"
    local x=$((WX + $(px "$2"))) y=$((WY + $(px "$3")))
    wait_until 60 pixel_is "$x" "$y" "$4" ||
        fail "$5: the pixel at $x,$y is $(pixel_at "$x" "$y"), not the form's $4"
    wait_until 60 e2e_is_active "$1" ||
        fail "$5: the active window is $(e2e_active_window), not the form $1"
    echo "ok: $5"
}

# click_main_title, click_main_client: the two ways a user reaches the main window.
click_main_title() {
    window_origin "$main"
    click_at $((WX + 200)) $((WY - 8))
}
click_main_client() {
    # The status bar at the bottom edge: no module form covers it.
    window_origin "$main"
    click_at $((WX + 200)) $((WY + WH - 8))
}

e2e_start_x
e2e_start_main "$app"
# click_in WINDOW X Y: a click at twips X, Y of the window.
click_in() {
    window_origin "$1"
    click_at $((WX + $(px "$2"))) $((WY + $(px "$3")))
}

white=255,255,255

# --- A record editor: Vendors, from the first toolbar button.
e2e_toolbar 120
vendors=$(new_top "$main") || died "$vendors"
expect_owner "$vendors" "$main" "the Vendors editor"
# Its design place, reaching the main window's right edge: no strip of the main window beside it.
window_origin "$main"
main_right=$((WX + WW))
e2e_frame "$vendors"
expect_place "$vendors" 30 1305 $(((main_right - FX) * 15)) 5310 "the Vendors editor"
# The notes pane (120, 2400, 5295 x 2535): its lower part is blank white page.
click_main_title
expect_front "$vendors" 5100 4800 "$white" "a click on the main window's title bar leaves the editor in front"
click_main_client
expect_front "$vendors" 5100 4800 "$white" "a click on the main window's client area leaves the editor in front"

# Its print dialog (Print Text, 4440, 1980) and file dialog (Open Text, 2280, 1980) belong to it.
click_in "$vendors" 4927 2130
dialog=$(new_top "$main" "$vendors") || died "$dialog"
expect_owner "$dialog" "$vendors" "the print dialog"
xdotool key Escape
wait_gone "$dialog" "the print dialog"
click_in "$vendors" 2767 2130
dialog=$(new_top "$main" "$vendors") || died "$dialog"
expect_owner "$dialog" "$vendors" "the Open Text file dialog"
xdotool key Escape
wait_gone "$dialog" "the file dialog"

# Close (5640, 4440, 3735 x 495).
click_in "$vendors" 7507 4687
wait_gone "$vendors" "the Vendors editor"
# Shown again, it comes back where it was (its frame's place, not its client area's).
e2e_toolbar 120
wait_until 60 e2e_is_viewable "$vendors" || fail "the Vendors editor did not open again"
expect_place "$vendors" 30 1305 $(((main_right - FX) * 15)) 5310 "the Vendors editor shown again"
echo "ok: the Vendors editor opens again where it was"
click_in "$vendors" 7507 4687
wait_gone "$vendors" "the Vendors editor"

# --- A calculator above its editor: Income (toolbar 3360), then its Monthly (5520, 4680).
e2e_toolbar 3360
income=$(new_top "$main" "$vendors") || died "$income"
expect_owner "$income" "$main" "the Income editor"
click_in "$income" 6007 4807
calculator=$(new_top "$main" "$vendors" "$income") || died "$calculator"
expect_owner "$calculator" "$income" "the monthly income calculator"
expect_place "$calculator" 5520 1245 3990 4950 "the monthly income calculator"
# Its total box (1200, 4080, 2535 x 375) is white; the editor and main window there are grey.
click_main_title
expect_front "$calculator" 2467 4267 "$white" "a click on the main window leaves the calculator above its editor"
# The editor is enabled and may be clicked: the calculator still lies over it (the click is
# handled by then, and the window manager raised the editor's group on the press).
click_in "$income" 2000 1000
window_origin "$calculator"
[ "$(pixel_at $((WX + $(px 2467))) $((WY + $(px 4267))))" = "$white" ] ||
    fail "a click on the Income editor put it above its calculator"
echo "ok: the calculator stays above its editor"
# Close the calculator (Command3, 2760, 4560, 1095 x 255), then the editor (8640, 4680).
click_in "$calculator" 3307 4687
wait_gone "$calculator" "the calculator"
click_in "$income" 9067 4807
wait_gone "$income" "the Income editor"

# --- The account chooser (toolbar 4200) and a ledger above it (Checking: Command1).
e2e_toolbar 4200
chooser=$(new_top "$main" "$vendors" "$income" "$calculator") || died "$chooser"
expect_owner "$chooser" "$main" "the account chooser"
# Command1: frame 600, 1560; button 1080, 240, 975 x 375.
click_in "$chooser" 2167 1987
ledger=$(new_top "$main" "$vendors" "$income" "$calculator" "$chooser") || died "$ledger"
expect_owner "$ledger" "$chooser" "the checking ledger"
expect_place "$ledger" 1110 1275 7245 5400 "the checking ledger"
# The grid (120, 2400, 6975 x 2055) shows its background (0, 192, 192) below its rows.
click_main_title
expect_front "$ledger" 4000 3700 0,192,192 "a click on the main window leaves the ledger above the chooser"
# The chooser, hidden under the ledger, still lies above the main window.
above() { [ "$(e2e_stacking | grep -n -x -e "$1" -e "$2" | cut -d: -f2 | tr '\n' ' ')" = "$1 $2 " ]; }
wait_until 60 above "$main" "$chooser" || fail "the main window lies above the chooser: $(e2e_stacking | tr '\n' ' ')"
above "$chooser" "$ledger" || fail "the chooser lies above the ledger: $(e2e_stacking | tr '\n' ' ')"
echo "ok: the main window, the chooser and the ledger lie in that order"
# Ledger Close (4080, 4680, 975 x 300), chooser Close (Command5 in SSFrame4 1920, 3360).
click_in "$ledger" 4567 4830
wait_gone "$ledger" "the ledger"
click_in "$chooser" 3727 3787
wait_gone "$chooser" "the chooser"

# --- About, through the Help menu from the keyboard: Alt+H, Index, About.
xdotool key alt+h
e2e_settle
xdotool key Down Return
about=$(new_top "$main" "$vendors" "$income" "$calculator" "$chooser" "$ledger") || died "$about"
expect_owner "$about" "$main" "the About box"
# Its panel (192, 192, 192) above the text; the main window's client area there is 224 grey.
click_main_client
expect_front "$about" 300 3000 192,192,192 "a click on the main window leaves the About box in front"
# "OK!" (2160, 3360, 1695 x 375 on the panel at 0, 0).
click_in "$about" 3007 3547
wait_gone "$about" "the About box"

# --- The help window (toolbar 4680) belongs to the main window, fits the screen, and closes
# with Esc.
e2e_toolbar 4680
e2e_wait_window help '^Tallymoor Help$'
e2e_wait_active "$help"
expect_owner "$help" "$main" "the help window"
window_origin "$help"
[ "$WW" -le 720 ] && [ "$WH" -le 640 ] || fail "the help window is ${WW}x$WH, larger than 720x640"
[ "$WX" -ge 0 ] && [ "$WY" -ge 0 ] && [ $((WX + WW)) -le 1024 ] && [ $((WY + WH)) -le 768 ] ||
    fail "the help window at $WX,$WY ${WW}x$WH runs off the 1024x768 screen"
# Ctrl+F opens the find bar over the page; Esc closes the bar, the next Esc the window.
xdotool key ctrl+f
e2e_settle
xdotool type --delay 20 "ledger"
xdotool key Escape
e2e_settle
gone "$help" && fail "Esc in the find bar closed the help window"
xdotool key Escape
wait_gone "$help" "the help window after Esc"
echo "ok: the help window fits the screen and closes with Esc"

# --- A message box: the customers' table is missing, so opening the editor reports it. The
# editor is not on screen yet while it loads, so the box belongs to the main window.
e2e_toolbar 480
e2e_wait_window box '^Data Event Error$'
expect_owner "$box" "$main" "the data error message box"
# Answer every box until the editor is on screen.
e2e_answer_error_boxes 4
customers=$(new_top "$main" "$vendors" "$income" "$calculator" "$chooser" "$ledger" "$about" \
    "$help" "${answered[@]}") || died "$customers"
expect_owner "$customers" "$main" "the Customers editor"

echo "PASS"

#!/usr/bin/env bash
# End-to-end: a logout through a real X session manager (xsm) under Xvfb and openbox. xsm
# starts the program as a client of its session; a name is typed into a new record of the
# Vendors editor and left there, unstored. Then xsm's own window is driven as a user would:
# Shutdown > With Checkpoint, and Enter on its dialog (save type Both, interact style Any).
#
# 1. The table takes the record: the logout ends the program (and xsm) within a few seconds,
#    and dbfdump reads the new vendor from the table.
# 2. The table refuses it (its NAME holds 5 characters): the program shows the data-error box
#    and, once it is answered, cancels the logout; it stays running with the typing, and xsm
#    with it. The same with the interact style Errors, which lets only errors be shown. Then
#    "Immediately" (no checkpoint: only xsm's final Die) ends it unattended: the refusal and
#    what was typed are in the program's standard error.
#
# usage: session_logout.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, openbox, xdotool, xsm, iceauth or the shapelib tools are
# missing.
set -u

app=${1:?usage: session_logout.sh <tallymoor> [<artifact folder>]}
app=$(realpath "$app")
artifacts=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/e2e.sh
. "$here/../../support/e2e.sh"
e2e_init app-session-logout "$artifacts" Xvfb openbox xdotool xwininfo xsm iceauth stdbuf \
    dbfcreate dbfdump

xsm_pid=
cleanup_session() {
    [ -n "$xsm_pid" ] && kill "$xsm_pid" 2>/dev/null
    e2e_cleanup
}
trap cleanup_session EXIT

# vendors_table NAME_WIDTH: a new, empty Vendors table with the program's fields.
vendors_table() {
    rm -rf "$HOME/Tally" "$HOME"/.xsm* "$HOME"/.XSM* "$HOME/.ICEauthority"
    mkdir -p "$HOME/Tally"
    (cd "$HOME/Tally" &&
        dbfcreate Vendors -s NAME "$1" -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 24) \
        >/dev/null || fail "could not make the Vendors table"
}

# start_session: xsm with a new HOME session whose one client is the program, started with a
# Qt option as a desktop may add; sets xsm_pid and app_pid and waits for the main window.
start_session() {
    # xsm runs each line of .xsmstartup through the shell, in the session's environment. (In
    # a sanitizer build, AddressSanitizer finds a library before its own in what xsm starts.)
    printf 'ASAN_OPTIONS="%s:verify_asan_link_order=0" exec "%s" -style Fusion > "%s" 2>&1\n' \
        "$ASAN_OPTIONS" "$app" "$E2E_WORK/app.log" >"$HOME/.xsmstartup"
    stdbuf -oL xsm -verbose >"$E2E_WORK/xsm.log" 2>&1 &
    xsm_pid=$!
    app_pid=
    wait_until 60 main_shown ||
        fail "xsm did not start the program: $(cat "$E2E_WORK/xsm.log" "$E2E_WORK/app.log")"
    e2e_wait_window main '^Tallymoor v3\.12$'
    app_pid=$(xdotool getwindowpid "$main")
    [ -n "$app_pid" ] || fail "the main window names no process"
    wait_until 60 grep -q 'REGISTER CLIENT' "$E2E_WORK/xsm.log" ||
        fail "the program did not join the session: $(cat "$E2E_WORK/xsm.log")"
    e2e_wait_active "$main"
}

# type_new_vendor TEXT: the Vendors editor from the toolbar, Add, TEXT into NAME; nothing moves.
type_new_vendor() {
    e2e_main_geometry "$main"
    e2e_open_vendors
    e2e_add_vendor "$1"
}

# xsm_menu_up WINDOW: a pop-up menu of the client that owns WINDOW is on screen: a window of
# its (its id has the same client base) that the window manager does not manage.
xsm_menu_up() {
    local base=$(($1 & ~0x1fffff)) w info
    for w in $(xwininfo -root -children | awk '/^     0x/ { print $1 }'); do
        [ $((w & ~0x1fffff)) -eq "$base" ] || continue
        info=$(xwininfo -id "$w" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" &&
            grep -q 'Override Redirect State: yes' <<<"$info" && return 0
    done
    return 1
}

# xsm_shutdown ENTRY: xsm's Shutdown menu button (the lower right of its four buttons), held
# down to pop up its menu, released over ENTRY (1 With Checkpoint, 2 Immediately). xsm reads
# the motion over the entry and the release in turn, once its menu is up.
xsm_shutdown() {
    local xsm_window button
    e2e_wait_window xsm_window '^xsm: '
    e2e_activate "$xsm_window" || fail "xsm's window cannot be made active"
    # Its buttons are the children of its one form widget; Shutdown has the largest y, then x.
    button=$(xwininfo -id "$xsm_window" -tree | awk '/^        0x/ {
            split($NF, at, "+"); print at[3], at[2], $1 }' | sort -n -k1,1 -k2,2 | tail -n1 |
        awk '{ print $3 }')
    [ -n "$button" ] || fail "xsm's Shutdown button was not found"
    window_origin "$button"
    xdotool mousemove --sync $((WX + WW / 2)) $((WY + WH / 2))
    xdotool mousedown 1
    wait_until 60 xsm_menu_up "$xsm_window" || fail "xsm's Shutdown menu did not pop up"
    # The menu pops up under the button, one entry a button's height.
    xdotool mousemove --sync $((WX + WW / 2)) $((WY + WH + WH * $1 - WH / 2))
    xdotool mouseup 1
}

# dialog_control DIALOG ROW COLUMN: the window of a control of xsm's dialog, by its row (top
# to bottom) and its place in the row (left to right), both from 1.
dialog_control() {
    xwininfo -id "$1" -tree | awk '/^        0x/ { split($NF, at, "+"); print at[3], at[2], $1 }' |
        sort -n -k1,1 -k2,2 |
        awk -v row="$2" -v col="$3" '$1 != y { y = $1; r++; c = 0 } { c++ } r == row && c == col { print $3 }'
}

# xsm_confirm_checkpoint [STYLE]: xsm's "Shutdown" dialog with a session name, save type Both
# and the interact style STYLE (2 None, 3 Errors, 4 Any, its default), confirmed with Enter.
xsm_confirm_checkpoint() {
    local dialog control
    e2e_wait_window dialog '^Shutdown$'
    e2e_activate "$dialog" || fail "xsm's Shutdown dialog cannot be made active"
    # Rows: the session name; the save types; the interact styles; the buttons.
    if [ -n "${1:-}" ]; then
        control=$(dialog_control "$dialog" 3 "$1")
        [ -n "$control" ] || fail "xsm's interact style $1 was not found"
        window_origin "$control"
        click_at $((WX + WW / 2)) $((WY + WH / 2))
    fi
    control=$(dialog_control "$dialog" 1 2)
    [ -n "$control" ] || fail "xsm's session name field was not found"
    window_origin "$control"
    # xsm reads the pointer's entry into the field, the keys and Enter in turn.
    xdotool mousemove --sync $((WX + WW / 2)) $((WY + WH / 2))
    xdotool type --delay 20 "Default"
    xdotool key Return
}

main_shown() { xdotool search --onlyvisible --name '^Tallymoor v3\.12$' >/dev/null 2>&1; }
xsm_gone() { ! kill -0 "$xsm_pid" 2>/dev/null; }
message_up() { xdotool search --onlyvisible --name '^Data Event Error$' >/dev/null 2>&1; }
failure_gone() { ! xdotool search --onlyvisible --name '^Save Failure$' >/dev/null 2>&1; }
# cancelled N: xsm has been told N times that the program cancels the shutdown.
cancelled() { [ "$(grep -c 'Cancel Shutdown = True' "$E2E_WORK/xsm.log")" -ge "$1" ]; }

e2e_start_x

# 1. The logout stores the record and ends the program.
vendors_table 20
start_session
type_new_vendor "Logout Supply"
xsm_shutdown 1
xsm_confirm_checkpoint
# The program is xsm's child, so its exit status is xsm's to read, not the script's.
e2e_wait_exit 60
wait_until 60 xsm_gone || fail "the logout did not end: xsm is still running"
xsm_pid=
grep -q 'INTERACT REQUEST' "$E2E_WORK/xsm.log" ||
    fail "the program did not ask to interact: $(cat "$E2E_WORK/xsm.log")"
dump=$(cd "$HOME/Tally" && dbfdump Vendors.dbf)
echo "$dump"
case "$(echo "$dump" | awk 'NR == 2')" in
    "Logout Supply"*) ;;
    *) fail "the logout did not store the new vendor: $dump" ;;
esac

# 2. A refused record cancels the logout; the program and the typing stay.
vendors_table 5
start_session
type_new_vendor "Refused Supply"
xsm_shutdown 1
xsm_confirm_checkpoint

# answer_refusal N: the data-error box is answered, the logout is cancelled (the Nth time)
# and xsm says the program did not save; its OK gives xsm's buttons back. The program, the
# session and the typing stay.
answer_refusal() {
    wait_until 60 message_up || fail "no data-error box for the refused record"
    local box
    box=$(xdotool search --onlyvisible --name '^Data Event Error$' | head -n1)
    e2e_activate "$box" || fail "the data-error box cannot be made active"
    xdotool key Return
    wait_until 60 cancelled "$1" || fail "the program did not cancel the logout: $(cat "$E2E_WORK/xsm.log")"
    e2e_wait_window failure '^Save Failure$'
    e2e_activate "$failure" || fail "xsm's Save Failure box cannot be made active"
    xdotool key Return
    wait_until 60 failure_gone || fail "xsm's Save Failure box stayed"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended though its record was refused"
    kill -0 "$xsm_pid" 2>/dev/null || fail "the session ended though the program cancelled it"
    xdotool search --onlyvisible --name '^Vendors$' >/dev/null 2>&1 || fail "the editor is gone"
    [ "$(cd "$HOME/Tally" && dbfdump Vendors.dbf | wc -l)" -eq 1 ] || fail "something was stored"
}
answer_refusal 1

# 3. The same with the interact style Errors: only the refusal may be shown, and it is.
xsm_shutdown 1
xsm_confirm_checkpoint 3
answer_refusal 2

# "Immediately": no question can come; the end is unattended and says what it could not keep.
xsm_shutdown 2
e2e_wait_exit 60
wait_until 60 xsm_gone || fail "the shutdown did not end: xsm is still running"
xsm_pid=
grep -q 'could not be stored' "$E2E_WORK/app.log" ||
    fail "the unattended end did not report the refused record: $(cat "$E2E_WORK/app.log")"
grep -q 'NAME "Refused Supply"' "$E2E_WORK/app.log" ||
    fail "the report does not hold what was typed: $(cat "$E2E_WORK/app.log")"
grep -A3 '^tallymoor:' "$E2E_WORK/app.log"
echo "PASS"

#!/usr/bin/env bash
# End-to-end: the real program under Xvfb. Opens the vendors editor from the first toolbar
# button, types a phone number, moves to the next record with the data control's arrow,
# closes the editor, exits, and reads the table file back with shapelib's dbfdump.
#
# usage: vendors_phone.sh <tallymoor executable> [<folder for a screenshot on failure>]
# Exit 77 (skipped) when Xvfb, xdotool or the shapelib tools are missing.
set -u

app=${1:?usage: vendors_phone.sh <tallymoor> [<artifact folder>]}
artifacts=${2:-}

for tool in Xvfb xdotool dbfcreate dbfadd dbfdump; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (install xvfb, xdotool and shapelib)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    if [ -n "$artifacts" ] && command -v import >/dev/null 2>&1; then
        import -display "$DISPLAY" -window root "$artifacts/records-e2e-failure.png" 2>/dev/null &&
            echo "screenshot: $artifacts/records-e2e-failure.png"
    fi
    exit 1
}

# A data folder with two vendors in a temporary HOME.
export HOME="$work/home"
mkdir -p "$HOME/Tally"
(
    cd "$HOME/Tally" &&
        dbfcreate Vendors -s NAME 20 -s ADDRESS 20 -s CITY 20 -s STATE 20 -s ZIP 20 -s PHONE 24 &&
        dbfadd Vendors.dbf "Acme Supply" "1 Main St" "Springfield" "IL" "62701" "" &&
        dbfadd Vendors.dbf "Bolt and Nut" "9 Side Rd" "Shelbyville" "IL" "62565" ""
) >/dev/null || fail "could not make the fixture table"

# A private X server at 96 dpi, so that 15 twips make one pixel.
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=$(head -n1 "$work/display")
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

unset QT_QPA_PLATFORM
QT_QPA_PLATFORM=xcb "$app" >"$work/app.log" 2>&1 &
app_pid=$!

main=
for _ in $(seq 150); do
    main=$(xdotool search --onlyvisible --name '^Tallymoor v3\.12$' 2>/dev/null | head -n1)
    [ -n "$main" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
    sleep 0.1
done
[ -n "$main" ] || fail "the main window \"Tallymoor v3.12\" did not appear"
sleep 0.5

# Design places are in twips; at 96 dpi a pixel is 15 twips. The main window's client area
# is 6690 twips high under its menu bar, so the menu bar is what the window has beyond that.
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X
main_y=$Y
menu=$((HEIGHT - 6690 / 15))
px() { echo $((($1 + 7) / 15)); }

click_at() {
    xdotool mousemove "$1" "$2" && sleep 0.2 && xdotool click 1 && sleep 0.5
}

# SSCommand1: left 120, top 120, 375 x 375 on the toolbar at the top of the client area.
click_at $((main_x + $(px 307))) $((main_y + menu + $(px 307)))

# frmVendors lies at 30, 1305 on the screen; PHONE (txtFields_5) at 2040, 1635, 3375 x 285.
ed_x=$(px 30)
ed_y=$(px 1305)
click_at $((ed_x + $(px 3727))) $((ed_y + $(px 1777)))
xdotool key ctrl+a && xdotool type --delay 20 "217-555-0199"
sleep 0.3

# Data1: 0, 5010, 9510 x 300; the next arrow is the second button from its right end.
click_at $((ed_x + $(px 9510) - 40)) $((ed_y + $(px 5160)))

# Leaving the record wrote it: the file holds the change while the program still runs.
sleep 0.5
case "$(cd "$HOME/Tally" && dbfdump Vendors.dbf | awk 'NR == 2')" in
    *"217-555-0199"*) ;;
    *) fail "moving to the next record did not store the change" ;;
esac

# Close (Command1: 5640, 4440, 3735 x 495), then Exit (SSCommand13, left 5040).
click_at $((ed_x + $(px 7507))) $((ed_y + $(px 4687)))
click_at $((main_x + $(px 5227))) $((main_y + menu + $(px 307)))

for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "the program did not end on Exit"
fi
app_pid=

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

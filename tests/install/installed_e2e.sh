#!/usr/bin/env bash
# End to end, as a user would after installing the package: the programs of an extracted
# package root, an empty HOME, a private X server. Starts the program the way its desktop
# entry does, before and after `tallydb init`, opens the Vendors editor on the new data
# folder and ends the program with Exit.
#
# usage: installed_e2e.sh ROOT VERSION [ARTIFACT_DIR]
#   ROOT: where the package was extracted (dpkg -x); VERSION: the version it must report.
# Exit 77 (skipped) when Xvfb or xdotool is missing.
set -u

root=${1:?usage: installed_e2e.sh ROOT VERSION [ARTIFACT_DIR]}
version=${2:?usage: installed_e2e.sh ROOT VERSION [ARTIFACT_DIR]}
artifacts=${3:-}

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (install xvfb and xdotool)"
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
    if [ -n "$artifacts" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
        import -display "$DISPLAY" -window root "$artifacts/installed-e2e-failure.png" 2>/dev/null &&
            echo "screenshot: $artifacts/installed-e2e-failure.png"
    fi
    exit 1
}

# Nothing of the build or of the user's own set-up: the installed programs first on PATH,
# Qt and the fonts from the system, an empty home.
export PATH="$root/usr/bin:/usr/bin:/bin"
export HOME="$work/home"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM LD_LIBRARY_PATH XDG_CONFIG_HOME XDG_DATA_HOME
export LC_ALL=C.UTF-8

[ "$(command -v tallymoor)" = "$root/usr/bin/tallymoor" ] || fail "tallymoor is not in $root/usr/bin"
[ "$(command -v tallydb)" = "$root/usr/bin/tallydb" ] || fail "tallydb is not in $root/usr/bin"

# --version needs no display.
out=$(env -u DISPLAY tallymoor --version 2>&1) || fail "tallymoor --version failed: $out"
[ "$out" = "tallymoor $version" ] || fail "tallymoor --version printed '$out', not 'tallymoor $version'"
out=$(tallydb --version 2>&1) || fail "tallydb --version failed: $out"
[ "$out" = "tallydb $version" ] || fail "tallydb --version printed '$out', not 'tallydb $version'"

# The desktop entry's command line.
entry="$root/usr/share/applications/tallymoor.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || fail "$entry has no Exec line"

exec 3<>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=$(head -n1 "$work/display")
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

# Starts the desktop entry's command and waits for the main window; sets main, main_x, main_y
# and menu (the height of the menu bar above the client area).
start() {
    # shellcheck disable=SC2086  # the Exec line is a command with its arguments
    $exec_line >"$work/app.log" 2>&1 &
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
    eval "$(xdotool getwindowgeometry --shell "$main")"
    main_x=$X
    main_y=$Y
    # The client area is 6690 twips high at 15 twips a pixel; the rest is the menu bar.
    menu=$((HEIGHT - 6690 / 15))
}

px() { echo $((($1 + 7) / 15)); }
click_at() {
    xdotool mousemove "$1" "$2" && sleep 0.2 && xdotool click 1 && sleep 0.5
}

# Exit: the toolbar's last button (SSCommand13, left 5040, 375 wide); the program must end
# with status 0.
exit_program() {
    click_at $((main_x + $(px 5227))) $((main_y + menu + $(px 307)))
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Exit"
    wait "$app_pid"
    local status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/app.log")"
}

# 1. A new user: empty HOME, no data folder yet.
start
exit_program

# 2. tallydb init makes the data folder with its fourteen tables.
tallydb init >"$work/init.log" 2>&1 || fail "tallydb init failed: $(cat "$work/init.log")"
count=$(find "$HOME/Tally" -maxdepth 1 -name '*.dbf' | wc -l)
[ "$count" -eq 14 ] || fail "tallydb init made $count tables in $HOME/Tally, not 14"

# 3. On the new folder: the Vendors editor opens without a data error; Add, a name typed into
#    NAME, Close and Exit store a record that the installed tallydb reads back.
start
click_at $((main_x + $(px 307))) $((main_y + menu + $(px 307)))
sleep 0.5
if xdotool search --onlyvisible --name '^Data Event Error$' >/dev/null 2>&1; then
    fail "opening the Vendors editor showed a data error"
fi
# The editor has no caption of its own, so its title is the program's name (in
# _NET_WM_NAME only, which getwindowname reads and search --name does not).
editor=
for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Tallymoor" ] && editor=$w
done
[ -n "$editor" ] || fail "the Vendors editor did not open"
# frmVendors lies at 30, 1305 on the screen: cmdAdd at 120, 1980 (975 x 300), NAME
# (txtFields_0) at 2040, 45 (3375 x 285), Close (Command1) at 5640, 4440 (3735 x 495).
ed_x=$(px 30)
ed_y=$(px 1305)
click_at $((ed_x + $(px 607))) $((ed_y + $(px 2130)))
click_at $((ed_x + $(px 3727))) $((ed_y + $(px 187)))
xdotool type --delay 20 "Installed Supply"
sleep 0.3
click_at $((ed_x + $(px 7507))) $((ed_y + $(px 4687)))
exit_program

csv=$(tallydb export "$HOME/Tally/Vendors.dbf" 2>&1) || fail "tallydb export failed: $csv"
echo "$csv"
case "$csv" in
    *"Installed Supply"*) ;;
    *) fail "the vendor typed into the installed program was not stored" ;;
esac
echo "PASS"

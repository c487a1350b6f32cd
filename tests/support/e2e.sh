# Shared steps of the end-to-end scripts: the real program under a private X server with a
# real stacking window manager, driven by xdotool. Sourced, never run:
#
#   . "$(dirname "$0")/../../support/e2e.sh"   # path to this file
#   e2e_session_bus "$0" "$@"                   # AT-SPI scripts: a session bus of their own
#   e2e_init NAME ARTIFACT_DIR Xvfb xdotool ... # tools this script needs; exit 77 when missing
#   e2e_start_x                                 # Xvfb at 96 dpi + the window manager; DISPLAY
#   e2e_start_app tallymoor [args...]           # sets app_pid, output in $E2E_WORK/app.log
#   e2e_start_main tallymoor [args...]          # and waits for its main window, as below
#   e2e_wait_window main '^Tallymoor v3\.12$'  # sets main to the window's id
#   e2e_wait_active "$main"                     # the window manager made it the active one
#   e2e_main_geometry "$main"; e2e_toolbar 120   # the first toolbar button
#   e2e_open_vendors; e2e_add_vendor "Acme"     # the Vendors editor; a new vendor named Acme
#   xdotool type "Acme"; e2e_settle             # the program has handled the keys
#   e2e_wait_exit 60                            # the program ends; its status in app_status
#   fail "what went wrong"                      # message, screenshot, exit 1
#
# The window manager is openbox (EWMH: an active window, a stacking list, frame extents), or
# with WM=twm twm (none of those: the X input focus, the frames' order on the root window and
# the frames themselves tell the same), with WM=twm-decorated twm as Debian's system.twmrc
# sets it up (DecorateTransients: the forms and dialogs get title bars too), or with WM=none
# none. The helpers below (e2e_is_active, e2e_active_window, e2e_activate, e2e_stacking,
# e2e_frame) answer alike under each.
#
# Every script gets a temporary folder $E2E_WORK (removed on exit, with the X server, the
# window manager and the program), an empty HOME under it unless it sets its own, and LC_ALL
# C.UTF-8. At 96 dpi one pixel is 15 twips: px converts design twips to pixels.
#
# Nothing here waits a fixed time for the program: a step waits for its condition (a window,
# the active window, a file's content) with a generous limit, and a check that something did
# not happen comes after e2e_settle, once the program has handled everything sent to it.
# shellcheck shell=bash

E2E_NAME=e2e
E2E_ARTIFACTS=
E2E_WM=${WM:-openbox}
E2E_TWM_DECORATE=
E2E_WORK=
xvfb_pid=
wm_pid=
app_pid=
app_status=

# e2e_init NAME ARTIFACT_DIR TOOL...: the tools, and the window manager, must be on PATH, else
# the test is skipped.
e2e_init() {
    E2E_NAME=$1
    E2E_ARTIFACTS=$2
    shift 2
    set -- "$@" xprop xwininfo
    case "$E2E_WM" in
        openbox | twm) set -- "$@" "$E2E_WM" ;;
        twm-decorated)
            E2E_WM=twm
            E2E_TWM_DECORATE=1
            set -- "$@" twm
            ;;
        none) ;;
        *)
            echo "FAIL: WM=$E2E_WM: the scripts run under openbox, twm, twm-decorated or none"
            exit 1
            ;;
    esac
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/deps.sh --test installs it)"
            exit 77
        fi
    done
    if [ ! -x "${TALLY_X11SETTLE:-}" ]; then
        echo "SKIP: TALLY_X11SETTLE does not name the build's x11settle (built with libx11-dev)"
        exit 77
    fi
    E2E_WORK=$(mktemp -d)
    trap e2e_cleanup EXIT
    export HOME="$E2E_WORK/home"
    mkdir -p "$HOME"
    export LC_ALL=C.UTF-8
    unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
}

# e2e_session_bus SCRIPT [ARGS...]: runs the script again under a session bus of its own, which
# the accessibility bus hangs off, and exits with its status; in the script so run it returns
# at once. The bus gets a runtime folder of its own: the accessibility bus's socket lies
# there, and another test's bus beside it in a shared folder would take its place. Call it
# before e2e_init.
e2e_session_bus() {
    [ -n "${TALLY_E2E_SESSION_BUS:-}" ] && return 0
    command -v dbus-run-session >/dev/null 2>&1 || {
        echo "SKIP: dbus-run-session is not installed (scripts/deps.sh --test installs it)"
        exit 77
    }
    local runtime status
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR=$runtime TALLY_E2E_SESSION_BUS=1 dbus-run-session -- "$@"
    status=$?
    rm -rf "$runtime"
    exit "$status"
}

# e2e_need_atspi: the accessibility bus and Python's pyatspi are there, else the test is
# skipped. Sets python to Debian's own Python, which python3-pyatspi installs into.
e2e_need_atspi() {
    python=/usr/bin/python3
    if [ ! -x /usr/libexec/at-spi-bus-launcher ] || ! command -v dbus-send >/dev/null 2>&1 ||
        ! "$python" -c 'import pyatspi' 2>/dev/null; then
        echo "SKIP: the AT-SPI bus or pyatspi is missing (scripts/deps.sh --test installs them)"
        exit 77
    fi
}

# e2e_start_atspi PROGRAM [ARGS...]: after e2e_start_x, the accessibility bus (the session bus
# starts its launcher when asked for its address, and that bus starts its registry), then
# e2e_start_main with the program joined to it (Qt joins when a screen reader runs, or always
# with the variable set here).
e2e_start_atspi() {
    wait_until 60 dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        2>/dev/null || fail "the accessibility bus did not start"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 e2e_start_main "$@"
}

e2e_cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
}

fail() {
    echo "FAIL: $*"
    if [ -n "$app_pid" ] && [ -s "$E2E_WORK/app.log" ]; then
        echo "--- program output:"
        tail -n 20 "$E2E_WORK/app.log"
    fi
    if [ -n "$E2E_ARTIFACTS" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
        local shot="$E2E_ARTIFACTS/$E2E_NAME-failure.png"
        import -display "$DISPLAY" -window root "$shot" 2>/dev/null && echo "screenshot: $shot"
    fi
    exit 1
}

# wait_until SECONDS COMMAND...: runs the command every 0.1 s until it succeeds.
wait_until() {
    local tries=$(($1 * 10))
    shift
    local i
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
            app_pid=
            fail "the program ended early"
        fi
        sleep 0.1
    done
    return 1
}

# A private X server at 96 dpi with the window manager managing its windows. -noreset: an X
# server resets as its last client goes, and refuses connections while it does; the check
# below is a client that goes, and under load the window manager connected in that moment
# ("Failed to open the display").
e2e_start_x() {
    exec 3<>"$E2E_WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset >"$E2E_WORK/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until 5 test -s "$E2E_WORK/display" || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
    export DISPLAY=":$(head -n1 "$E2E_WORK/display")"
    wait_until 60 e2e_x_answers || fail "Xvfb on $DISPLAY does not answer: $(cat "$E2E_WORK/xvfb.log")"
    case "$E2E_WM" in
        openbox)
            openbox --sm-disable >"$E2E_WORK/wm.log" 2>&1 &
            wm_pid=$!
            # openbox names its check window once it manages the screen.
            e2e_wait_wm e2e_ewmh_wm_running
            ;;
        twm)
            e2e_twmrc >"$E2E_WORK/twmrc"
            # In the C locale twm takes the core font "fixed" as it is, no font set.
            LC_ALL=C twm -f "$E2E_WORK/twmrc" >"$E2E_WORK/wm.log" 2>&1 &
            wm_pid=$!
            e2e_wait_wm e2e_redirected
            ;;
    esac
}

e2e_x_answers() { xprop -root _XKB_RULES_NAMES >/dev/null 2>&1; }

# e2e_wait_wm CONDITION: waits until the window manager manages the screen.
e2e_wait_wm() {
    local i
    for ((i = 0; i < 600; i++)); do
        "$1" && return 0
        kill -0 "$wm_pid" 2>/dev/null || {
            wm_pid=
            fail "$E2E_WM ended at its start: $(cat "$E2E_WORK/wm.log") (Xvfb: $(cat "$E2E_WORK/xvfb.log"))"
        }
        sleep 0.1
    done
    fail "$E2E_WM did not take the screen within 60 s: $(cat "$E2E_WORK/wm.log")"
}

e2e_ewmh_wm_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# A window manager manages the screen once it holds the root window's SubstructureRedirect:
# from then on every window mapped comes to it first. (twm sets no EWMH property and takes
# no WM_S0.)
e2e_redirected() {
    xwininfo -root -events 2>/dev/null | grep -q '^ *SubstructureRedirect$'
}

# twm's settings for the scripts: windows go where the program puts them (its own position;
# RandomPlacement for one without, where twm would ask for a click); twm's own focus rule,
# the keyboard to the window the pointer enters, and the program's own requests; a click on a
# title bar raises the window (f.raise alone: system.twmrc's "move-or-raise" starts f.move,
# which grabs the X server until the button goes up, and xdotool's button release, sent
# through the server, could never reach it). Transients (every form the main window owns,
# every dialog) get no title bar, as twm does without a twmrc, or with WM=twm-decorated one
# (DecorateTransients), as Debian's system.twmrc has it. Xvfb's only core font of twm's is
# "fixed".
e2e_twmrc() {
    [ -n "$E2E_TWM_DECORATE" ] && echo DecorateTransients
    cat <<'TWMRC'
NoGrabServer
UsePPosition "on"
RandomPlacement
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
Button1 = : title : f.raise
TWMRC
}

# e2e_start_app PROGRAM [ARGS...]: starts the program on the private display.
e2e_start_app() {
    QT_QPA_PLATFORM=xcb "$@" >"$E2E_WORK/app.log" 2>&1 &
    app_pid=$!
}

# e2e_start_main PROGRAM [ARGS...]: e2e_start_app, then the main window: sets main to it once
# it is the active window, and main_x, main_y and menu as e2e_main_geometry does.
e2e_start_main() {
    e2e_start_app "$@"
    e2e_wait_window main '^Tallymoor v3\.12$'
    e2e_wait_active "$main"
    e2e_main_geometry "$main"
}

# e2e_wait_window VAR REGEX [SECONDS]: waits for a visible window whose title matches and sets
# VAR to the id of the first. It runs in the script's own shell, never in $(...), so that a
# window that does not come ends the script rather than a subshell.
e2e_wait_window() {
    local var=$1 regex=$2 id= i tries=$((${3:-60} * 10))
    for ((i = 0; i < tries; i++)); do
        id=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null | head -n1)
        [ -n "$id" ] && break
        if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
            app_pid=
            fail "the program ended early while waiting for a window \"$regex\""
        fi
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window \"$regex\" appeared"
    printf -v "$var" '%s' "$id"
}

# e2e_wait_exit SECONDS: the program ends within the time, else fail. Sets app_status to its
# exit status.
e2e_wait_exit() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        kill -0 "$app_pid" 2>/dev/null || {
            wait "$app_pid" 2>/dev/null
            app_status=$?
            app_pid=
            return 0
        }
        sleep 0.1
    done
    fail "the program did not end"
}

# Design twips to pixels at 96 dpi, rounded.
px() { echo $((($1 + 7) / 15)); }

# e2e_active_window: the id of the window that has the keyboard, empty when none has it.
# openbox names the active window; without EWMH it is the top-level window of the X input
# focus (xdotool walks up to the window the window manager manages; with none, the focus
# is the program's window itself).
e2e_active_window() {
    if [ "$E2E_WM" = openbox ]; then
        xdotool getactivewindow 2>/dev/null
    elif [ "$E2E_WM" = twm ]; then
        xdotool getwindowfocus 2>/dev/null
    else
        xdotool getwindowfocus -f 2>/dev/null
    fi
}

# e2e_activate ID: makes the window active, waiting up to 60 s for it; false when it does not
# become active (a modal box over it keeps the focus, and xdotool's own wait would never end).
# Without EWMH the window is raised and given the input focus, as twm gives it.
e2e_activate() {
    if [ "$E2E_WM" = openbox ]; then
        timeout 60 xdotool windowactivate --sync "$1" >/dev/null 2>&1 && e2e_settle
    else
        xdotool windowraise "$1" >/dev/null 2>&1 &&
            timeout 60 xdotool windowfocus --sync "$1" >/dev/null 2>&1 && e2e_settle
    fi
}

# e2e_is_active ID: the window is the active one. e2e_wait_active ID: waits for that.
e2e_is_active() { [ "$(e2e_active_window)" = "$1" ]; }
e2e_wait_active() {
    wait_until 60 e2e_is_active "$1" ||
        fail "the window $1 did not become active (the active one: '$(e2e_active_window)')"
    e2e_settle
}

# e2e_stacking: the windows the window manager manages and shows, bottom to top, in decimal.
# openbox lists them; under twm they are the clients in its frames, the root window's
# children in their stacking order (xwininfo lists the top first).
e2e_stacking() {
    local w
    if [ "$E2E_WM" = openbox ]; then
        for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g'); do
            printf '%d\n' "$w"
        done
        return
    fi
    for w in $(xwininfo -root -tree | awk '
            /^     0x/ { frame = $1; next }
            /^        0x/ && /": \("/ && frame != "" { print $1; frame = "" }' | tac); do
        e2e_is_viewable "$w" && printf '%d\n' "$w"
    done
}

# e2e_frame ID: sets FX, FY, FW, FH to the window's frame on the screen (title bar and
# borders included): openbox gives its extents, twm's frame is the client's parent window.
e2e_frame() {
    window_origin "$1"
    if [ "$E2E_WM" = openbox ]; then
        local left top right bottom
        read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
            sed -n 's/.*= *//p' | tr -d ',')
        FX=$((WX - ${left:-0}))
        FY=$((WY - ${top:-0}))
        FW=$((WW + ${left:-0} + ${right:-0}))
        FH=$((WH + ${top:-0} + ${bottom:-0}))
        return
    fi
    # xwininfo's upper-left corner is outside the border; its width and height are inside it.
    local parent info bw
    parent=$(xwininfo -tree -id "$1" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    if [ -z "$parent" ] || xwininfo -id "$parent" | grep -q '(the root window)'; then
        FX=$WX FY=$WY FW=$WW FH=$WH
        return
    fi
    info=$(xwininfo -id "$parent")
    bw=$(sed -n 's/.*Border width: *//p' <<<"$info")
    FX=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    FY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    FW=$(($(sed -n 's/.*Width: *//p' <<<"$info") + 2 * bw))
    FH=$(($(sed -n 's/.*Height: *//p' <<<"$info") + 2 * bw))
}

# e2e_settle [--click] [WINDOW]: waits until the program has handled every key and click sent
# to it so far: the window (by default the main window) answers a ping after them. --click
# also waits for the window manager to pass the last click on (not while a menu is open: it
# holds the pointer). Nothing is left to handle once the window is gone or the program ended.
e2e_settle() {
    local click='' rc
    if [ "${1:-}" = --click ]; then
        click=--click
        shift
    fi
    "$TALLY_X11SETTLE" ${click:+"$click"} "${1:-$main}" 60
    rc=$?
    [ "$rc" -eq 0 ] || [ "$rc" -eq 3 ] || { [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; } ||
        fail "the program did not handle its input within 60 s"
}

# click_at X Y: a left click at screen pixel X, Y, once the program has seen the pointer
# there; returns when the program has handled the click.
click_at() {
    xdotool mousemove --sync "$1" "$2" && e2e_settle && xdotool click 1 && e2e_settle --click
}

# e2e_key KEY...: the keys pressed (modifiers held by the user cleared first); returns once
# the program has handled them.
e2e_key() { xdotool key --clearmodifiers "$@" && e2e_settle; }

# e2e_box_shows TEXT: the box that has the focus shows TEXT, read through the clipboard (xclip);
# its text is left selected, so what is typed next replaces it. Tries for a few seconds.
e2e_box_shows() {
    local i
    for ((i = 0; i < 10; i++)); do
        e2e_key ctrl+a ctrl+c
        [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && return 0
    done
    return 1
}

# e2e_is_viewable ID: the window is on screen.
e2e_is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# e2e_error_boxes: the program's "Data Event Error" boxes, shown or about to be: a box is
# there as soon as the program made it (each is made anew and goes when answered), and on
# screen once the window manager has shown it.
e2e_error_boxes() { xdotool search --name '^Data Event Error$' 2>/dev/null; }

# e2e_answer_error_boxes MAX: answers each data error box with Enter, as it comes, until no
# more comes; more than MAX fails. The boxes answered are in the array answered.
e2e_answer_error_boxes() {
    local box
    answered=()
    box=$(e2e_error_boxes | head -n1)
    while [ -n "$box" ]; do
        [ "${#answered[@]}" -lt "$1" ] || fail "more than $1 data error boxes came"
        answered+=("$box")
        wait_until 60 e2e_is_viewable "$box" || fail "the data error box $box did not show"
        e2e_activate "$box" || fail "the data error box $box did not take the keyboard"
        xdotool key --clearmodifiers Return
        e2e_settle
        box=$(e2e_error_boxes | head -n1)
    done
}

# window_origin ID: sets WX, WY, WW, WH to the window's place and size on the screen. Read
# with xwininfo: xdotool's geometry counts a reparenting window manager's frame offset twice.
window_origin() {
    local info
    info=$(xwininfo -id "$1") || fail "no window $1"
    WX=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    WY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    WW=$(sed -n 's/.*Width: *//p' <<<"$info")
    WH=$(sed -n 's/.*Height: *//p' <<<"$info")
}

# pixel_at X Y: the colour of the screen pixel, as "r,g,b" (0-255).
pixel_at() {
    # ImageMagick writes "0,0: (r,g,b)  #RRGGBB  name"; the hex form reads the same in every
    # version and colour space.
    local hex
    hex=$(import -display "$DISPLAY" -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^0,0:.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1)
    [ -n "$hex" ] && printf '%d,%d,%d\n' "0x${hex:0:2}" "0x${hex:2:2}" "0x${hex:4:2}"
}

# e2e_main_geometry ID: sets main_x, main_y to the main window's client origin on the screen
# and menu to the height of its menu bar (its client area is 6690 twips high under it).
e2e_main_geometry() {
    window_origin "$1"
    main_x=$WX
    main_y=$WY
    menu=$((WH - 6690 / 15))
}

# e2e_toolbar LEFT: clicks the main window's toolbar button at that design left (top 120,
# 375 twips square), after e2e_main_geometry: 120 is SSCommand1, the Vendors editor; 5040
# SSCommand13, Exit.
e2e_toolbar() { click_at $((main_x + $(px $(($1 + 187))))) $((main_y + menu + $(px 307))); }

# e2e_open_vendors: after e2e_main_geometry, SSCommand1 opens the Vendors editor; sets editor
# to its window, titled by its title label though no title bar shows it, and waits for it to
# be the active one. A data error box on opening fails: click_at returns once the click is
# handled, so the box would be there.
e2e_open_vendors() {
    e2e_toolbar 120
    [ -z "$(e2e_error_boxes)" ] || fail "opening the Vendors editor showed a data error"
    e2e_wait_window editor '^Vendors$'
    e2e_wait_active "$editor"
}

# e2e_vendors_origin: sets ed_x, ed_y to where frmVendors' client area lies on the screen: as
# the X server has it once e2e_open_vendors found the editor (its frame at 30, 1305, the client
# area inside whatever frame the window manager gives it), else at 30, 1305.
e2e_vendors_origin() {
    if [[ -n "${editor:-}" ]]; then
        window_origin "$editor"
        ed_x=$WX
        ed_y=$WY
    else
        ed_x=$(px 30)
        ed_y=$(px 1305)
    fi
}

# e2e_add_vendor NAME: in the open Vendors editor, Add (cmdAdd at 120, 1980, 975 x 300), then
# NAME (txtFields_0 at 2040, 45, 3375 x 285) clicked and NAME typed; returns once the program
# has handled it. Sets ed_x, ed_y as e2e_vendors_origin does.
e2e_add_vendor() {
    e2e_vendors_origin
    click_at $((ed_x + $(px 607))) $((ed_y + $(px 2130)))
    click_at $((ed_x + $(px 3727))) $((ed_y + $(px 187)))
    xdotool type --delay 20 "$1"
    e2e_settle
}

# e2e_answer_first_run: the first run's question (titled "Tallymoor") has the keyboard focus;
# Enter presses its default button, Yes, which makes the fourteen tables in $HOME/Tally.
# Sets question to the question's window id.
# The tables are made before the question goes and the main window takes the keyboard again;
# each step is waited for (under load the fourteen tables take seconds).
e2e_answer_first_run() {
    e2e_wait_window question '^Tallymoor$'
    wait_until 60 e2e_question_active || fail "the first run's question does not have the focus"
    e2e_settle "$question"
    xdotool key Return
    wait_until 60 e2e_all_tables || fail "Yes made $(e2e_count_tables) tables in $HOME/Tally, not 14"
    wait_until 60 e2e_question_gone || fail "the question stayed on screen"
    e2e_wait_active "$main"
}

e2e_question_active() { e2e_is_active "$question"; }
e2e_count_tables() { find "$HOME/Tally" -maxdepth 1 -name '*.dbf' 2>/dev/null | wc -l; }
e2e_all_tables() { [ "$(e2e_count_tables)" -eq 14 ]; }
e2e_question_gone() { ! xdotool search --onlyvisible --name '^Tallymoor$' >/dev/null 2>&1; }

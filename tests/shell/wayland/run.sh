#!/usr/bin/env bash
# Runs a test binary on Qt's wayland platform under a private headless weston compositor.
#   run.sh <test binary> [args...]
# Exit 77 (skipped) when weston or its headless backend is missing; the binary itself exits
# 77 when Qt's wayland platform is.
set -u
test_binary=${1:?usage: run.sh <test binary> [args...]}
shift
if ! command -v weston >/dev/null 2>&1; then
    echo "SKIP: weston is not installed (scripts/deps.sh --test installs it)"
    exit 77
fi
work=$(mktemp -d)
chmod 700 "$work"
weston_pid=
cleanup() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work
export WAYLAND_DISPLAY=tally-test
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 600); do  # up to a minute
    [ -S "$work/$WAYLAND_DISPLAY" ] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        if grep -q -i "headless" "$work/weston.log"; then
            echo "SKIP: weston's headless backend could not start:"
            cat "$work/weston.log"
            exit 77
        fi
        echo "FAIL: weston did not start:"
        cat "$work/weston.log"
        exit 1
    fi
    sleep 0.1
done
[ -S "$work/$WAYLAND_DISPLAY" ] || { echo "FAIL: weston made no socket"; cat "$work/weston.log"; exit 1; }

unset DISPLAY
export QT_QPA_PLATFORM=wayland
"$test_binary" "$@"

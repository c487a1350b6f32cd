#!/usr/bin/env bash
# How long the splash screen stays up, as the X server sees it: from the MapNotify of its
# window to the UnmapNotify, on the root window of a private Xvfb server (under openbox the
# frame openbox gives it; WM=none: the program's own window). Prints one figure per run in
# ms, then the smallest, the median and the largest.
#   bench/splash/run.sh [tallymoor executable] [runs]   (default build-test's, 10 runs)
# Needs xvfb, x11-utils (xev) and, unless WM=none, openbox.
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
app=${1:-$here/build-test/src/app/tallymoor}
runs=${2:-10}

one_run() {
    # shellcheck source=../../tests/support/e2e.sh
    . "$here/tests/support/e2e.sh"
    e2e_init splash-time "" Xvfb xev
    e2e_start_x
    # Each event line stamped with the time it was read.
    (xev -root -event substructure | while IFS= read -r line; do
        echo "$EPOCHREALTIME $line"
    done >"$E2E_WORK/xev.log") &
    sleep 0.5
    e2e_start_app "$app"
    e2e_wait_window '^Tallymoor v3\.12$' >/dev/null
    sleep 0.3
    # The first window mapped is the splash screen; its unmap ends it.
    awk '/MapNotify event/ && !w { t = $1; getline; for (i = 1; i < NF; i++) if ($i == "window") w = $(i + 1); start = t; next }
         /UnmapNotify event/ && w && !done { t = $1; getline; for (i = 1; i < NF; i++) if ($i == "window" && $(i + 1) == w) { printf "%.1f\n", (t - start) * 1000; done = 1 } }' \
        "$E2E_WORK/xev.log"
}

figures=()
for ((r = 0; r < runs; r++)); do
    f=$( (one_run) 2>/dev/null)
    [ -n "$f" ] || { echo "run $((r + 1)): no map and unmap seen" >&2; continue; }
    echo "$f"
    figures+=("$f")
done
[ ${#figures[@]} -gt 0 ] || exit 1
printf '%s\n' "${figures[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "splash up: %s to %s ms, median %.1f ms (%d runs)\n", v[1], v[NR], m, NR }'

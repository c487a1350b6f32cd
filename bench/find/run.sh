#!/usr/bin/env bash
# Builds and runs the Find benchmark (optimised build) headless.
#   bench/find/run.sh [build-dir] [-- find_bench options, e.g. --records 1000000 --runs 10]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$here/build-bench}"
shift || true
[[ "${1:-}" == "--" ]] && shift
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target find_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/find/find_bench" "$@"

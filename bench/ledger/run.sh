#!/usr/bin/env bash
# Builds and runs the ledger benchmark (optimised build) headless.
#   bench/ledger/run.sh [build-dir] [-- ledger_bench options, e.g. --records 1000000 --runs 5]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$here/build-bench}"
shift || true
[[ "${1:-}" == "--" ]] && shift
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ledger_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/ledger/ledger_bench" "$@"

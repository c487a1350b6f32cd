#!/usr/bin/env bash
# Builds one benchmark target (optimised build) and runs it headless; the benchmarks'
# run.sh scripts call it with their own target and path.
#   bench/common/run-target.sh TARGET PATH-IN-BUILD [build-dir] [-- the target's options]
set -euo pipefail
target=$1
binary=$2
shift 2
here=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$here/build-bench}"
shift || true
[[ "${1:-}" == "--" ]] && shift
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "$target" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/$binary" "$@"

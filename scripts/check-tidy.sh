#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's and the tool's sources,
# using the compile commands of a build folder; any finding fails. The checks are set for
# clang-tidy 14 (Debian 12's); under another version this skips (exit 77).
#   scripts/check-tidy.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
source "$here/scripts/pinned-tool.sh"
pinned_tool clang-tidy 14
[[ -f "$build/compile_commands.json" ]] || { echo "check-tidy: no $build/compile_commands.json" >&2; exit 1; }
exec run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$here/(src|tools)/.*\.(cpp|c)\$"

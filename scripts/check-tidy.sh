#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's and the tool's sources,
# using the compile commands of a build folder; any finding fails.
#   scripts/check-tidy.sh BUILD_DIR
#
# The checks are set for clang-tidy 14 (Debian 12's); with another version installed this says
# so and skips (exit 77), as its checks and findings differ.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
expected=14
version=$(clang-tidy --version | sed -n 's/.*LLVM version \([0-9]*\)\..*/\1/p')
if [[ "$version" != "$expected" ]]; then
    echo "check-tidy: clang-tidy $expected is expected, but ${version:-an unknown version} is installed;" \
         "not checking (install clang-tidy-$expected to check)" >&2
    exit 77
fi
[[ -f "$build/compile_commands.json" ]] || { echo "check-tidy: no $build/compile_commands.json" >&2; exit 1; }
exec run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$here/(src|tools)/.*\.(cpp|c)\$"

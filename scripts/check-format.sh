#!/usr/bin/env bash
# Fails when a tracked C or C++ file is not formatted as .clang-format says.
#
# The code is formatted with clang-format 14 (Debian 12's). Other versions lay out some
# constructs differently, so with another one installed this says so and skips (exit 77)
# rather than report differences the code does not have.
set -euo pipefail
cd "$(dirname "$0")/.."
expected=14
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
if [[ "$version" != "$expected" ]]; then
    echo "check-format: clang-format $expected is expected, but ${version:-an unknown version} is installed;" \
         "not checking (install clang-format-$expected to check)" >&2
    exit 77
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${files[@]}"

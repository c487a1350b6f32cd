#!/usr/bin/env bash
# Fails when a tracked C or C++ file is not formatted as .clang-format says. The code is
# formatted with clang-format 14 (Debian 12's); under another version this skips (exit 77).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/pinned-tool.sh
pinned_tool clang-format 14
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${files[@]}"

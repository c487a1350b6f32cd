#!/usr/bin/env bash
# Builds and runs the Find benchmark (optimised build) headless.
#   bench/find/run.sh [build-dir] [-- find_bench options, e.g. --records 1000000 --runs 10]
exec "$(dirname "$0")/../common/run-target.sh" find_bench bench/find/find_bench "$@"

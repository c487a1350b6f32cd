#!/usr/bin/env bash
# Builds and runs the List window benchmark (optimised build) headless.
#   bench/list/run.sh [build-dir] [-- list_bench options, e.g. --records 1000000 --runs 5]
exec "$(dirname "$0")/../common/run-target.sh" list_bench bench/list/list_bench "$@"

#!/usr/bin/env bash
# Builds and runs the backup benchmark (optimised build).
#   bench/backup/run.sh [build-dir] [-- backup_bench options, e.g. --records 1000000 --runs 5]
exec "$(dirname "$0")/../common/run-target.sh" backup_bench bench/backup/backup_bench "$@"

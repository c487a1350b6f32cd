#!/usr/bin/env bash
# Builds and runs the ledger benchmark (optimised build) headless.
#   bench/ledger/run.sh [build-dir] [-- ledger_bench options, e.g. --records 1000000 --runs 5]
exec "$(dirname "$0")/../common/run-target.sh" ledger_bench bench/ledger/ledger_bench "$@"

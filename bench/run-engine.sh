#!/usr/bin/env bash
# Benchmarks of the dBASE engine: `tallydb export` beside the same export written with
# shapelib's DBFReadStringAttribute loop, and moving to records of a large table.
#   bench/run-engine.sh [RECORDS]        (default 1000000; needs hyperfine and libshp-dev)
set -euo pipefail

records=${1:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench-engine}
work=${WORK_DIR:-$(mktemp -d)}

command -v hyperfine >/dev/null || { echo "run-engine.sh: hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tallydb bench_gen_table bench_move bench_shp_export >/dev/null

table=$work/checking.dbf
rm -f "$table"
"$build/bench/engine/bench_gen_table" "$table" "$records"
ls -l "$table"

# Both exports must write the same CSV for the race to be fair.
"$build/tools/tallydb" export "$table" > "$work/tallydb.csv"
"$build/bench/engine/bench_shp_export" "$table" > "$work/shapelib.csv"
if ! cmp -s "$work/tallydb.csv" "$work/shapelib.csv"; then
  echo "run-engine.sh: the two exports differ:" >&2
  diff "$work/tallydb.csv" "$work/shapelib.csv" | head -5 >&2
  exit 1
fi
echo "both exports: $(wc -l < "$work/tallydb.csv") lines, identical"

hyperfine --warmup 2 --runs ${RUNS:-10} --export-markdown "$work/export.md" \
  -n "tallydb export" "$build/tools/tallydb export $table > /dev/null" \
  -n "shapelib DBFReadStringAttribute loop" "$build/bench/engine/bench_shp_export $table > /dev/null"
cat "$work/export.md"

"$build/bench/engine/bench_move" "$table"
echo "work files in $work"

#!/usr/bin/env bash
# Benchmarks of the dBASE engine and tallydb, side by side with public tools, on a table of
# the checking ledger's structure (8 fields, 129-byte records, 1 % deleted):
#   export   tallydb export | cat of the table file | shapelib's DBFReadStringAttribute loop
#            (the two exports are checked to be byte for byte the same CSV); tallydb export
#            and cat again on one core (taskset -c 0), where the export's threads cannot help
#   import   tallydb import | ogr2ogr -append (GDAL's CSV to DBF) of the same CSV into an
#            empty table (the two tables are checked to export the same CSV); peak memory of
#            tallydb import at RECORDS rows and at BIG rows
#   moves    bench_move: the record set's open, index memory and moves
#
#   bench/run-engine.sh [RECORDS]     (default 1000000; BIG=10000000, RUNS=10; BIG=0 skips
#                                      the large memory run; needs hyperfine, libshp-dev,
#                                      gdal-bin: scripts/deps.sh --test installs them)
set -euo pipefail

records=${1:-1000000}
big=${BIG:-10000000}
runs=${RUNS:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
work=${WORK_DIR:-$(mktemp -d)}

for tool in hyperfine ogr2ogr /usr/bin/time taskset; do
  command -v "$tool" >/dev/null || { echo "run-engine.sh: $tool is needed (scripts/deps.sh --test)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tallydb bench_gen_table bench_move bench_shp_export >/dev/null
tallydb=$build/tools/tallydb

table=$work/checking.dbf
rm -f "$table"
"$build/bench/engine/bench_gen_table" "$table" "$records"
ls -l "$table"

echo "== export"
# Both exports must write the same CSV for the race to be fair.
"$tallydb" export "$table" > "$work/tallydb.csv"
"$build/bench/engine/bench_shp_export" "$table" > "$work/shapelib.csv"
if ! cmp -s "$work/tallydb.csv" "$work/shapelib.csv"; then
  echo "run-engine.sh: the two exports differ:" >&2
  diff "$work/tallydb.csv" "$work/shapelib.csv" | head -5 >&2
  exit 1
fi
echo "both exports: $(wc -l < "$work/tallydb.csv") lines, identical"
hyperfine -N --warmup 2 --runs "$runs" --output=null --export-markdown "$work/export.md" \
  -n "tallydb export" "$tallydb export $table" \
  -n "cat" "cat $table" \
  -n "tallydb export, one core" "taskset -c 0 $tallydb export $table" \
  -n "cat, one core" "taskset -c 0 cat $table" \
  -n "shapelib DBFReadStringAttribute loop" "$build/bench/engine/bench_shp_export $table"
cat "$work/export.md"

echo "== import"
csv=$work/tallydb.csv
mkdir -p "$work/empty" "$work/ours" "$work/ogr"
rm -f "$work"/empty/*.dbf
"$tallydb" init "$work/empty" >/dev/null
empty=$work/empty/checking.dbf
hyperfine --warmup 1 --runs "$runs" --export-markdown "$work/import.md" \
  --prepare "cp $empty $work/ours/checking.dbf" -n "tallydb import" \
  "$tallydb import $work/ours/checking.dbf $csv" \
  --prepare "cp $empty $work/ogr/checking.dbf" -n "ogr2ogr -append (CSV to DBF)" \
  "ogr2ogr -append -f 'ESRI Shapefile' $work/ogr $csv -nln checking"
cat "$work/import.md"
if ! cmp -s <("$tallydb" export "$work/ours/checking.dbf") <("$tallydb" export "$work/ogr/checking.dbf"); then
  echo "run-engine.sh: the two imports differ" >&2
  exit 1
fi
echo "both imports: the same table"
cp "$empty" "$work/ours/checking.dbf"
/usr/bin/time -f "tallydb import of $records rows: peak RSS %M KB, %e s" \
  "$tallydb" import "$work/ours/checking.dbf" "$csv" >/dev/null
cp "$empty" "$work/ogr/checking.dbf"
/usr/bin/time -f "ogr2ogr -append of $records rows: peak RSS %M KB, %e s" \
  ogr2ogr -append -f "ESRI Shapefile" "$work/ogr" "$csv" -nln checking

echo "== moves"
"$build/bench/engine/bench_move" "$work" checking

if [[ "$big" -gt 0 ]]; then
  echo "== $big rows"
  rm -f "$work/big.dbf"
  "$build/bench/engine/bench_gen_table" "$work/big.dbf" "$big"
  "$tallydb" export "$work/big.dbf" > "$work/big.csv"
  rm -f "$work/big.dbf"
  cp "$empty" "$work/ours/checking.dbf"
  /usr/bin/time -f "tallydb import of $big rows: peak RSS %M KB, %e s" \
    "$tallydb" import "$work/ours/checking.dbf" "$work/big.csv" >/dev/null
  rm -f "$work/big.csv"
  /usr/bin/time -f "tallydb info on $big records: peak RSS %M KB, %e s" \
    "$tallydb" info "$work/ours/checking.dbf" >/dev/null
  /usr/bin/time -f "tallydb export of $big records: peak RSS %M KB, %e s" \
    "$tallydb" export "$work/ours/checking.dbf" >/dev/null
  "$build/bench/engine/bench_move" "$work/ours" checking
  rm -f "$work/ours/checking.dbf"
fi
echo "work files in $work"

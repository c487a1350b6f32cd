#!/usr/bin/env bash
# Benchmarks of the dBASE engine and tallydb, side by side with public tools, on tables of
# the checking ledger's structure (8 fields, 129-byte records, 1 % deleted: bench_gen_table):
#   export   tallydb export | cat of the table file | shapelib's DBFReadStringAttribute loop
#            (the two exports are checked to be byte for byte the same CSV); tallydb export
#            and cat again on one core (taskset -c 0), where the export's threads cannot help
#   check    tallydb check | cat, on all cores and on one
#   import   tallydb import | ogr2ogr -append (GDAL's CSV to DBF) of the same CSV into an
#            empty table (the two tables are checked to export the same CSV); peak memory of
#            tallydb import at RECORDS rows and at BIG rows
#   moves    bench_move: the record set's open, index memory and moves
#   BIG      on a table of BIG records (1 % deleted too): info, export and check with their
#            peak memory, check beside cat, check --repair of a header that counts one record
#            too few (its copy of the table included), bench_move, and the import of its CSV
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
cmake --build "$build" -j "${JOBS:-4}" --target tallydb bench_gen_table bench_move bench_shp_export >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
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

echo "== check"
hyperfine -N --warmup 2 --runs "$runs" --output=null --export-markdown "$work/check.md" \
  -n "tallydb check" "$tallydb check $table" \
  -n "cat" "cat $table" \
  -n "tallydb check, one core" "taskset -c 0 $tallydb check $table" \
  -n "cat, one core" "taskset -c 0 cat $table"
cat "$work/check.md"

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
/usr/bin/time -f "tallydb import of its $(( records - records / 100 )) live rows: peak RSS %M KB, %e s" \
  "$tallydb" import "$work/ours/checking.dbf" "$csv" >/dev/null
cp "$empty" "$work/ogr/checking.dbf"
/usr/bin/time -f "ogr2ogr -append of the same rows: peak RSS %M KB, %e s" \
  ogr2ogr -append -f "ESRI Shapefile" "$work/ogr" "$csv" -nln checking

echo "== moves"
"$build/bench/engine/bench_move" "$work" checking

if [[ "$big" -gt 0 ]]; then
  echo "== $big rows"
  bigtable=$work/big/checking.dbf
  mkdir -p "$work/big"
  rm -f "$bigtable"
  "$build/bench/engine/bench_gen_table" "$bigtable" "$big"
  /usr/bin/time -f "tallydb info on $big records: peak RSS %M KB, %e s" \
    "$tallydb" info "$bigtable" >/dev/null
  /usr/bin/time -f "tallydb export of $big records: peak RSS %M KB, %e s" \
    "$tallydb" export "$bigtable" > "$work/big.csv"
  /usr/bin/time -f "tallydb check of $big records: peak RSS %M KB, %e s" \
    "$tallydb" check "$bigtable" >/dev/null
  bigruns=$(( runs < 3 ? runs : 3 ))
  hyperfine -N --warmup 1 --runs "$bigruns" --output=null --export-markdown "$work/bigcheck.md" \
    -n "tallydb check, $big records" "$tallydb check $bigtable" \
    -n "cat, $big records" "cat $bigtable"
  cat "$work/bigcheck.md"
  # Each repair gets a fresh copy whose header counts one record too few (bytes 4-7).
  count=$(( big - 1 ))
  octal=$(printf '\\%03o\\%03o\\%03o\\%03o' $(( count & 255 )) $(( (count >> 8) & 255 )) \
    $(( (count >> 16) & 255 )) $(( (count >> 24) & 255 )))
  printf 'rm -f %s/broken.dbf %s/broken.dbf.bak*\ncp %s %s/broken.dbf\nprintf "%s" | dd of=%s/broken.dbf bs=1 seek=4 conv=notrunc status=none\n' \
    "$work" "$work" "$bigtable" "$work" "$octal" "$work" > "$work/break.sh"
  hyperfine -N --runs "$bigruns" --output=null --export-markdown "$work/repair.md" \
    --prepare "sh $work/break.sh" \
    -n "tallydb check --repair, $big records" "$tallydb check $work/broken.dbf --repair"
  cat "$work/repair.md"
  rm -f "$work/broken.dbf" "$work"/broken.dbf.bak*
  "$build/bench/engine/bench_move" "$work/big" checking
  rm -f "$bigtable"
  cp "$empty" "$work/ours/checking.dbf"
  /usr/bin/time -f "tallydb import of its $(( big - big / 100 )) live rows: peak RSS %M KB, %e s" \
    "$tallydb" import "$work/ours/checking.dbf" "$work/big.csv" >/dev/null
  rm -f "$work/big.csv" "$work/ours/checking.dbf"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "work files in $work"

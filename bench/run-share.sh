#!/usr/bin/env bash
# What reads that come from the file server cost: tallydb import of a CSV of RECORDS rows into
# a checking table that holds 1,000 records (past 64 KB: on a mount whose client keeps copies
# of smaller files the program stores nothing in them), tallydb export of a table of RECORDS
# records, and the ledger form's opening on it (first rows painted), on the local disk and
# through a GlusterFS
# mount (the volume as GlusterFS installs it, and with the user guide's office settings:
# performance.quick-read and performance.io-cache off, mounted with direct-io-mode=enable),
# built from two revisions of the program side by side (Release builds).
#
#   sudo bench/run-share.sh [RECORDS]   (default 1000000)
#     BEFORE=rev (default 6e85006, before the engine read from the server), AFTER=rev (HEAD),
#     RUNS=n timings each (3), WORK_DIR=folder (a new one under /tmp), KEEP=1 keeps it.
#
# Needs root (FUSE mounts), glusterfs-server and hyperfine (scripts/deps.sh --test installs
# them). Starts glusterd when it is not running and stops it again; its volumes, mounts and
# files go when it ends, also when it fails.
set -euo pipefail

records=${1:-1000000}
runs=${RUNS:-3}
before=${BEFORE:-6e85006}
after=${AFTER:-HEAD}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${WORK_DIR:-$(mktemp -d /tmp/tally-share-bench-XXXXXX)}
mkdir -p "$work"

for tool in hyperfine gluster glusterd mount.glusterfs; do
  command -v "$tool" >/dev/null || { echo "run-share.sh: $tool is needed (scripts/deps.sh --test)" >&2; exit 1; }
done
[[ $(id -u) == 0 ]] || { echo "run-share.sh: mounting GlusterFS needs root" >&2; exit 1; }

gl() { gluster --mode=script "$@"; }
started_glusterd=
volumes=()
mounts=()
cleanup() {
  set +e
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m"; done
  for v in "${volumes[@]}"; do gl volume stop "$v" force >/dev/null; gl volume delete "$v" >/dev/null; done
  if [[ -n $started_glusterd ]]; then kill "$(cat "$work/glusterd.pid")"; fi
  [[ -n ${KEEP:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

# Two builds.
declare -A build
for name in before after; do
  rev=${!name}
  src=$work/src-$name
  mkdir -p "$src"
  git -C "$root" archive "$rev" | tar -x -C "$src"
  cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/build-$name" -j4 --target tallydb bench_gen_table ledger_bench >/dev/null
  build[$name]=$work/build-$name
  echo "$name: $(git -C "$root" log --oneline -1 "$rev")"
done

# The volumes, one mount each.
if ! gl volume list >/dev/null 2>&1; then
  glusterd -p "$work/glusterd.pid"
  started_glusterd=1
  for _ in $(seq 60); do gl volume list >/dev/null 2>&1 && break; sleep 1; done
fi
volume() {  # NAME SETTINGS(defaults|office)
  local name=$1 brick=$work/brick-$1 point=$work/mnt-$1
  mkdir -p "$brick" "$point"
  gl volume create "$name" "$(hostname):$brick" force >/dev/null
  volumes+=("$name")
  local opts=()
  if [[ $2 == office ]]; then
    gl volume set "$name" performance.quick-read off >/dev/null
    gl volume set "$name" performance.io-cache off >/dev/null
    opts=(-o direct-io-mode=enable)
  fi
  gl volume start "$name" >/dev/null
  mount -t glusterfs "${opts[@]}" "localhost:/$name" "$point"
  mounts+=("$point")
  for _ in $(seq 30); do [[ -w $point ]] && break; sleep 1; done
}
volume "tallybench_defaults_$$" defaults
volume "tallybench_office_$$" office
declare -A place=([local]=$work/local [defaults]=$work/mnt-tallybench_defaults_$$
                  [office]=$work/mnt-tallybench_office_$$)

# The table and its CSV, made once on the local disk.
mkdir -p "$work/local"
"${build[after]}/bench/engine/bench_gen_table" "$work/checking.dbf" "$records" >/dev/null
"${build[after]}/tools/tallydb" export "$work/checking.dbf" > "$work/checking.csv"
echo "table: $records records, $(stat -c %s "$work/checking.dbf") bytes; CSV: $(($(wc -l < "$work/checking.csv") - 1)) rows"
# The table imports go into: 1,000 records. The ledger benchmark's tables, made once here.
"${build[after]}/tools/tallydb" init "$work/base" >/dev/null
head -n 1001 "$work/checking.csv" > "$work/base.csv"
"${build[after]}/tools/tallydb" import "$work/base/checking.dbf" "$work/base.csv" >/dev/null
QT_QPA_PLATFORM=offscreen "${build[after]}/bench/ledger/ledger_bench" --records "$records" \
  --runs 1 --cache "$work/ledger" >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

results=$work/results.txt
: > "$results"
for where in local defaults office; do
  for name in before after; do
    tallydb=${build[$name]}/tools/tallydb
    dir=${place[$where]}/$name
    mkdir -p "$dir/export" "$dir/import"
    cp "$work/checking.dbf" "$dir/export/checking.dbf"
    cp -r "$work/ledger" "$dir/ledger"
    hyperfine -N --warmup 1 --runs "$runs" --output=null --export-json "$work/export.json" \
      "$tallydb export $dir/export/checking.dbf" >/dev/null
    hyperfine --warmup 1 --runs "$runs" --export-json "$work/import.json" \
      --prepare "cp $work/base/checking.dbf $dir/import/checking.dbf" \
      "$tallydb import $dir/import/checking.dbf $work/checking.csv" >/dev/null
    ledger=$(QT_QPA_PLATFORM=offscreen "${build[$name]}/bench/ledger/ledger_bench" \
               --records "$records" --runs "$runs" --cache "$dir/ledger" |
             sed -n 's/^open the form and paint its first rows: \(.*\) ms$/\1/p')
    mean() { python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print('%.2f' % r['mean'])" "$1"; }
    printf '%-8s %-6s  import %6s s  export %6s s  ledger %7s ms  (load %s)\n' "$where" "$name" \
      "$(mean "$work/import.json")" "$(mean "$work/export.json")" "$ledger" \
      "$(cut -d' ' -f1 /proc/loadavg)" | tee -a "$results"
    rm -rf "$dir"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

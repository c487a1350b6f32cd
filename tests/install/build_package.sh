#!/usr/bin/env bash
# Builds the Debian package with the README's command and extracts it into DIR/root.
# usage: build_package.sh SOURCE_DIR DIR
set -euo pipefail
source=${1:?usage: build_package.sh SOURCE_DIR DIR}
dir=${2:?usage: build_package.sh SOURCE_DIR DIR}
deb=$("$source/scripts/package.sh" "$dir/build" | tail -n1)
[ -f "$deb" ] || { echo "FAIL: scripts/package.sh made no package"; exit 1; }
rm -rf "$dir/root" "$dir"/*.deb
cp "$deb" "$dir/"
dpkg -x "$deb" "$dir/root"
echo "PASS: $(basename "$deb") extracted into $dir/root"

#!/usr/bin/env bash
# Checks the built Debian package: its name and control data, its files, that its
# dependencies came from dpkg-shlibdeps and cover what scripts/deps.sh installs for running
# the program, and that lintian finds no error (its warnings and notes are shown).
#
# usage: check_package.sh SOURCE_DIR DIR VERSION   (DIR as given to build_package.sh)
set -euo pipefail
source=${1:?usage: check_package.sh SOURCE_DIR DIR VERSION}
dir=${2:?usage: check_package.sh SOURCE_DIR DIR VERSION}
version=${3:?usage: check_package.sh SOURCE_DIR DIR VERSION}

faults=0
fault() {
    echo "FAIL: $*"
    faults=$((faults + 1))
}

deb="$dir/tallymoor_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$dir"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tallymoor ] || fault "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fault "Version is '$(field Version)', not $version"
[ -n "$(field Section)" ] || fault "no Section"
[ -n "$(field Maintainer)" ] || fault "no Maintainer"
[ -n "$(field Description)" ] || fault "no Description"
depends=$(field Depends)
recommends=$(field Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"

# The libraries the programs link, as dpkg-shlibdeps names them.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
        fault "Depends lacks $lib"
done
# What scripts/deps.sh installs to run the program is what the package asks for.
read -r -a run_pkgs <<<"$(sed -n 's/^RUN_PKGS=(\(.*\))$/\1/p' "$source/scripts/deps.sh")"
[ "${#run_pkgs[@]}" -gt 0 ] || fault "no RUN_PKGS in scripts/deps.sh"
for p in "${run_pkgs[@]}"; do
    [[ ", $depends, $recommends," == *", $p,"* ]] || fault "neither Depends nor Recommends names $p"
done

# It holds what `cmake --install` installs: the programs, the desktop entry, the icons, the
# AppStream data, the manual pages and the guide, and nothing else.
root="$dir/root"
"$(dirname "$0")/check_install.sh" --only-check "$root" || fault "the package's files"

# The version of the package is the version the programs report.
[ "$("$root/usr/bin/tallydb" --version)" = "tallydb $version" ] || fault "tallydb --version"
[ "$(env -u DISPLAY "$root/usr/bin/tallymoor" --version)" = "tallymoor $version" ] ||
    fault "tallymoor --version"

# lintian: errors fail, the rest is shown.
if ! lintian --fail-on error --display-info --pedantic "$deb" >"$dir/lintian.log" 2>&1; then
    fault "lintian found errors"
fi
grep -v '^running with root privileges' "$dir/lintian.log" || true

if [ "$faults" -ne 0 ]; then
    echo "$faults fault(s) in $deb"
    exit 1
fi
echo "PASS: $(basename "$deb")"

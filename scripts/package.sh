#!/usr/bin/env bash
# Builds the Debian package: a Release build with Debian's hardening flags, then CPack.
# Usage: scripts/package.sh [BUILD_DIR]   (default: build-pkg)
# Prints the path of the package, BUILD_DIR/tallymoor_<version>_<arch>.deb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build-pkg}
"$here/scripts/deps.sh" --package

# Debian's own compiler and linker flags with every hardening feature (fortify, stack
# protector, full RELRO), without -g: the binaries are stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

BUILD_TYPE=Release "$here/scripts/build.sh" "$dir" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
rm -f "$dir"/tallymoor_*.deb
(cd "$dir" && cpack -G DEB >cpack.log) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$dir"/tallymoor_*.deb

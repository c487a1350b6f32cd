#!/usr/bin/env bash
# Installs a build tree with `cmake --install` into a throw-away DESTDIR under the prefix
# /usr (or takes a tree installed otherwise) and checks what arrived: every file a user needs is there, and nothing lies outside
# the program's own places (no test, no build helper).
#
# usage: check_install.sh BUILD_DIR DESTDIR
#   DESTDIR is emptied first and kept for the checks that follow (desktop entry, AppStream,
#   manual pages).
# usage: check_install.sh --only-check ROOT
#   checks a tree installed otherwise, such as the Debian package extracted into ROOT.
set -euo pipefail

if [ "${1:-}" = --only-check ]; then
    dest=${2:?usage: check_install.sh --only-check ROOT}
else
    build=${1:?usage: check_install.sh BUILD_DIR DESTDIR}
    dest=${2:?usage: check_install.sh BUILD_DIR DESTDIR}
    rm -rf "$dest"
    mkdir -p "$dest"
    DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest.log" ||
        { cat "$dest.log"; echo "FAIL: cmake --install failed"; exit 1; }
fi

faults=0
required=(
    usr/bin/tallymoor
    usr/bin/tallydb
    usr/share/applications/tallymoor.desktop
    usr/share/metainfo/org.tallymoor.Tallymoor.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/tallymoor.svg
    usr/share/man/man1/tallymoor.1.gz
    usr/share/man/man1/tallydb.1.gz
    usr/share/doc/tallymoor/guide/index.html
    usr/share/doc/tallymoor/README.md
    usr/share/doc/tallymoor/docs/tallydb.md
    usr/share/doc/tallymoor/copyright
    usr/share/doc/tallymoor/changelog.gz
    usr/share/doc-base/tallymoor
)
for size in 16 22 24 32 48 64 128 256; do
    required+=("usr/share/icons/hicolor/${size}x${size}/apps/tallymoor.png")
done
for f in "${required[@]}"; do
    [ -s "$dest/$f" ] || { echo "FAIL: $f was not installed"; faults=$((faults + 1)); }
done
for f in usr/bin/tallymoor usr/bin/tallydb; do
    [ -x "$dest/$f" ] || { echo "FAIL: $f is not executable"; faults=$((faults + 1)); }
done

# Each fixed-size icon is a PNG of its directory's size.
for png in "$dest"/usr/share/icons/hicolor/*x*/apps/tallymoor.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    case "$(file -b "$png")" in
        "PNG image data, ${size/x/ x }, "*) ;;
        *) echo "FAIL: $png is not a ${size} PNG: $(file -b "$png")"; faults=$((faults + 1)) ;;
    esac
done

# Nothing else: only the program's own places.
allowed='^usr/(bin/(tallymoor|tallydb)|share/(applications/tallymoor\.desktop|metainfo/org\.tallymoor\.Tallymoor\.metainfo\.xml|icons/hicolor/[^/]+/apps/tallymoor\.(png|svg)|man/man1/(tallymoor|tallydb)\.1\.gz|doc/tallymoor/.+|doc-base/tallymoor))$'
while IFS= read -r f; do
    [[ "$f" =~ $allowed ]] || { echo "FAIL: unexpected file installed: /$f"; faults=$((faults + 1)); }
done < <(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | sort)

if [ "$faults" -ne 0 ]; then
    echo "$faults fault(s); installed:"
    (cd "$dest" && find . -type f | sort)
    exit 1
fi
echo "PASS: $(cd "$dest" && find . -type f | wc -l) files installed under $dest/usr"

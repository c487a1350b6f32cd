#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tallymoor need.
# Usage: scripts/deps.sh [--package | --test]: --package adds what building the Debian
# package needs, --test that and what the tests need. Only missing packages are installed;
# sudo is used when not running as root.
set -euo pipefail

BUILD_PKGS=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libgl-dev libicu-dev libxcb1-dev)
# What the program needs at run time beyond the libraries it links; the Debian package's
# Depends and Recommends (cmake/Packaging.cmake) name the same, and a test compares them.
RUN_PKGS=(fonts-liberation2 fonts-urw-base35 fonts-dejavu-core qt6-translations-l10n)
PACKAGE_PKGS=(dpkg-dev file)
TEST_PKGS=(libx11-dev lintian desktop-file-utils appstream locales groff-base clang-format clang-tidy xvfb xauth xdotool x11-utils openbox twm imagemagick shapelib libshp-dev poppler-utils libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-base-drivers unrtf clang hyperfine gdal-bin python3-dbf python3-dbfread xclip dbus at-spi2-core python3-pyatspi weston qt6-wayland glusterfs-server glusterfs-client x11-session-utils x11-xserver-utils)

want=("${BUILD_PKGS[@]}" "${RUN_PKGS[@]}")
case "${1:-}" in
    --package) want+=("${PACKAGE_PKGS[@]}") ;;
    --test) want+=("${PACKAGE_PKGS[@]}" "${TEST_PKGS[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q >&2
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2

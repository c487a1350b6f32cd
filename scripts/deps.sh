#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tallymoor need.
# Only missing packages are installed; sudo is used when not running as root.
set -euo pipefail

BUILD_PKGS=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libgl-dev)
RUN_PKGS=(fonts-liberation2 fonts-urw-base35 fonts-dejavu-core)
TEST_PKGS=(clang-format xvfb xauth xdotool x11-utils twm imagemagick shapelib libshp-dev poppler-utils libreoffice-writer-nogui libreoffice-calc-nogui clang hyperfine gdal-bin)

want=("${BUILD_PKGS[@]}" "${RUN_PKGS[@]}")
if [[ "${1:-}" == "--test" ]]; then
    want+=("${TEST_PKGS[@]}")
fi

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

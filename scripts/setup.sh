#!/usr/bin/env bash
# Shared set-up of scripts/play and scripts/test: installs the Debian packages that are missing
# (as root, or through sudo), then configures and builds everything into build/.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VANTOREL_BUILD_DIR:-$top/build}

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev timgm6mb-soundfont
  libcairo2-dev libimagequant-dev libfreetype-dev libpng-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-image-dev libavcodec-dev libavformat-dev libavutil-dev
  xvfb xauth xdotool x11-utils imagemagick
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$top" -B "$build_dir" -G Ninja ${VANTOREL_CMAKE_ARGS:-}
cmake --build "$build_dir"

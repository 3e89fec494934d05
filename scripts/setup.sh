#!/usr/bin/env bash
# Shared set-up of scripts/play and scripts/test: installs the Debian packages that are missing
# (as root, or through sudo), then configures the build in build/.
#   setup.sh game   what the game, its data and its tools need (scripts/play)
#   setup.sh all    that, and what the tests and benchmarks need (scripts/test; the tests
#                   and benchmarks are switched on)
#   setup.sh packages NAME...   only installs the packages named
# The build itself is left to the caller.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VANTOREL_BUILD_DIR:-$top/build}
mode=${1:-game}

game_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev timgm6mb-soundfont
  libcairo2-dev libimagequant-dev libfreetype-dev libpng-dev zlib1g-dev fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-image-dev libavcodec-dev libavformat-dev libavutil-dev
  xvfb xauth xdotool x11-utils imagemagick openbox
  clang-format-14
  lintian appstream desktop-file-utils
)

packages=("${game_packages[@]}")
preset=default
case $mode in
  game) ;;
  all)
    packages+=("${test_packages[@]}")
    preset=test
    ;;
  packages)
    # setup.sh packages NAME...: only installs those (the cross and sanitizer builds' scripts).
    shift
    packages=("$@")
    preset=
    ;;
  *)
    echo "usage: $0 [game|all|packages NAME...]" >&2
    exit 2
    ;;
esac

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

[ -n "$preset" ] || exit 0
# An existing build keeps its own choices unless the preset asks for more (the test preset
# turns the tests and benchmarks on; the default one leaves them as they are).
# shellcheck disable=SC2086
# VANTOREL_WERROR=ON (CI) makes every warning in the project's code an error.
(cd "$top" && cmake --preset "$preset" -B "$build_dir" \
  ${VANTOREL_WERROR:+-DVANTOREL_WERROR=$VANTOREL_WERROR} ${VANTOREL_CMAKE_ARGS:-})

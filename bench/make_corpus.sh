#!/usr/bin/env bash
# Makes the benchmark corpus in OUT_DIR from pictures that Debian packages install (the
# desktop-base artwork and ImageMagick's built-in images), with ImageMagick and ffmpeg:
#   pictures/*.pcx      8-bit pictures dithered to 256 colours (photograph-like, few runs),
#                       flat artwork in few colours (long runs), 1-bit pictures dithered and
#                       flat, and 16-colour pictures (indexes 0-15 in an 8-bit PCX, which the
#                       benchmark turns into 4-plane pictures), at 320 x 200 to 1024 x 768;
#   animations/NAME/*.pcx  the frames of one animation, all in one palette (ffmpeg's test
#                       patterns: many small changes, and whole-frame changes), which the
#                       benchmark encodes as FLC, and as FLI when they are 320 x 200.
# Nothing of it is checked in.
#   bench/make_corpus.sh OUT_DIR
set -euo pipefail
out=$1
need=()
command -v convert >/dev/null || need+=(imagemagick)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
[ -d /usr/share/desktop-base ] || need+=(desktop-base)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${need[@]}"
fi
rm -rf "$out"
mkdir -p "$out/pictures" "$out/animations" "$out/work"
work=$out/work
q() { ffmpeg -nostdin -loglevel error -y "$@"; }

# Sources: artwork of a few desktop-base themes, ImageMagick's
# built-in pictures, and seeded plasma fractals, which dither like photographs.
sources=()
for pattern in softwaves-theme/grub/grub-4x3.png emerald-theme/grub/grub-4x3.png \
  homeworld-theme/grub/grub-16x9.png futureprototype-theme/grub/grub-16x9.png \
  lines-theme/login/sddm-preview.jpg joy-theme/login/sddm-preview.jpg \
  spacefun-theme/login/sddm-preview.jpg moonlight-theme/grub/grub-16x9.png; do
  for f in /usr/share/desktop-base/$pattern; do [ -f "$f" ] && sources+=("$f"); done
done
n=0
for s in "${sources[@]}" rose: wizard: logo: granite: plasma1 plasma2; do
  n=$((n + 1))
  src=$work/src$n.png
  case $s in
    plasma*) convert -seed "$n" -size 1024x768 plasma:fractal -blur 0x1 "$src" ;;
    *) convert -background white "$s" -flatten "$src" ;;
  esac
done

sizes=(640x480 1024x768 320x200)
i=0
for src in "$work"/src*.png; do
  i=$((i + 1))
  size=${sizes[$((i % 3))]}
  name=$(printf 'p%02d-%s' "$i" "$size")
  base=(convert "$src" -resize "$size!")
  "${base[@]}" -dither FloydSteinberg -colors 256 "$out/pictures/$name-dither256.pcx"
  "${base[@]}" +dither -colors 48 "$out/pictures/$name-flat48.pcx"
  "${base[@]}" -dither FloydSteinberg -colors 16 -define pcx:version=5 "$out/pictures/$name-planar16.pcx"
  w=${size%x*} h=${size#*x}
  q -i "$src" -sws_dither ed -vf "scale=$w:$h,format=monob" "$out/pictures/$name-mono-dither.pcx"
  q -i "$src" -sws_dither none -vf "scale=$w:$h,format=monob" "$out/pictures/$name-mono-flat.pcx"
done

# Animations: frames of ffmpeg's test patterns, one palette for all frames.
anim() {
  local name=$1 source=$2 frames=$3
  mkdir -p "$out/animations/$name"
  q -f lavfi -i "$source,trim=end_frame=$frames" \
    -vf "split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0[p];[b][p]paletteuse=dither=bayer" \
    "$out/animations/$name/%03d.pcx"
}
anim life-640x480 "life=s=640x480:rate=10:mold=10:ratio=0.1:life_color=#00ff00:mold_color=#ff0000" 30
anim life-320x200 "life=s=320x200:rate=10:mold=10:ratio=0.1:life_color=#ffff00:mold_color=#0000ff" 30
anim testsrc-640x480 "testsrc=s=640x480:rate=10" 20
anim testsrc2-320x200 "testsrc2=s=320x200:rate=10" 20
anim mandelbrot-640x480 "mandelbrot=s=640x480:rate=10" 16
anim mandelbrot-320x200 "mandelbrot=s=320x200:rate=10" 16
anim cellauto-320x200 "cellauto=s=320x200:rate=10:rule=110" 30
anim rgbtest-1024x768 "smptehdbars=s=1024x768:rate=10,drawbox=x='t*400':y=200:w=120:h=120:color=red:t=fill" 20
rm -rf "$work"
echo "$(ls "$out/pictures" | wc -l) pictures, $(ls "$out/animations" | wc -l) animations in $out"

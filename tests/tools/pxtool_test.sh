#!/usr/bin/env bash
# pxtool on the generated data: the command line (help, version, usage errors exit 2), errors
# that name their reason (exit 1), `info` on the six data files, listing, extracting and
# packing round-trip byte for byte, "-" for standard output, indexed PNGs that import back to
# the same picture, and damaged files (a 2 GiB member in a small archive, an animation whose
# frame delays would take hours) handled without waiting or allocating from their size fields.
#   pxtool_test.sh PXTOOL DATA_DIR VERSION
set -u
pxtool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# check EXIT STREAM PATTERN ARGS...: pxtool ARGS exits EXIT and STREAM (out or err) matches the
# extended regular expression PATTERN ("" matches anything; "^$" asks for nothing at all).
check() {
  local want=$1 stream=$2 pattern=$3; shift 3
  timeout 120 "$pxtool" "$@" > "$work/out" 2> "$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || { fail "pxtool $* exited $got, expected $want: $(head -c 300 "$work/err")"; return; }
  if [ "$pattern" = "^$" ]; then
    [ ! -s "$work/$stream" ] || fail "pxtool $*: std$stream not empty: $(head -c 300 "$work/$stream")"
  elif [ -n "$pattern" ]; then
    grep -Eq -- "$pattern" "$work/$stream" || fail "pxtool $*: std$stream lacks /$pattern/: $(head -c 300 "$work/$stream")"
  fi
}

# A PNG's width and height, from its header chunk (big-endian words at bytes 16 and 20).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 " x " $5*16777216+$6*65536+$7*256+$8}'; }
# Byte 25 of a PNG: its colour type (3 indexed, 2 RGB).
png_colour_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }
# Writes a 32-bit little-endian number at a byte offset of a file.
put32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)) $(($2 >> 16 & 255)) $(($2 >> 24 & 255)))" |
  dd of="$1" bs=1 seek="$3" conv=notrunc status=none; }

# Damaged inputs, each a few bytes made here.
head -c 100 "$data/car.FLC" > cut.flc
printf 'not a picture at all' > bad.pcx
printf '\x01\x02 no kind of file pxtool knows' > blob.bin
# A one-member archive of 808 bytes whose member claims 2^31 - 1 bytes: directory block, 16
# bytes of data.
head -c 808 /dev/zero > big.gxi
printf 'BIG.PCX' | dd of=big.gxi conv=notrunc status=none
put32 big.gxi 792 12
put32 big.gxi 2147483647 16
printf '\x01' | dd of=big.gxi bs=1 seek=20 conv=notrunc status=none
printf '\xff' | dd of=big.gxi bs=1 seek=24 conv=notrunc status=none
# car.FLC with a speed of almost 2^32 ms: each frame would wait the longest tick count (an hour),
# so the 37 frames would take well over a day of waiting.
cp "$data/car.FLC" slow.flc
put32 slow.flc 4294967040 16
# car.FLC with its first frame claiming more bytes than the file holds.
cp "$data/car.FLC" long.flc
put32 long.flc 16777216 128
# A truncated picture: the header and a little of its image data.
"$pxtool" extract "$data/vantor.gxi" vantit.pcx vantit.pcx
head -c 1000 vantit.pcx > short.pcx

# Exported pictures for the PNG cases.
"$pxtool" pcx "$data/vantor.gxi:vantit.pcx" vantit.png
"$pxtool" pcx "$data/vantor.gxi:vantit.pcx" vantit-rgb.png --rgb
"$pxtool" flc "$data/car.FLC" frames > /dev/null

# EXIT STREAM PATTERN ARGS
cases=(
  # The command line.
  "0|out|^usage: pxtool|--help"
  "0|err|^$|-h"
  "0|out|^pxtool $version\$|--version"
  "2|err|no command|"
  "2|err|^usage: pxtool|frobnicate"
  "2|err|unknown option --frob|list $data/slots.gxi --frob"
  "2|err|--flags needs a value|pcx vantit.pcx x.png --flags"
  "2|err|bad number: 12x|pcx vantit.pcx x.png --flags 12x"
  "2|err|wrong number of arguments for pcx|pcx vantit.pcx"
  "2|err|--depth must be 8 or 24|flc $data/car.FLC f2 --depth 12"
  "2|err|--like applies to import only|pcx vantit.pcx x.png --like vantit.pcx"
  "2|err|--depth applies to flc only|pcx vantit.pcx x.png --depth 8"
  "2|err|give a directory|flc $data/car.FLC -"
  # Errors with their reason.
  "1|err|missing.gxi: No such file or directory|list missing.gxi"
  "1|err|missing.pcx: No such file or directory|import missing.pcx x.pcx"
  "1|err|not an archive|list $data/car.FLC"
  "1|out|^$|list $data/car.FLC"
  "1|err|member not found: nosuch.wav|extract $data/slots.gxi nosuch.wav x"
  "1|err|member BIG.PCX .2147483647 bytes at byte 792. exceeds the archive: truncated at byte 808|extract big.gxi big.pcx x"
  "1|err|exceeds the archive: truncated at byte 808|pcx big.gxi:big.pcx x.png"
  "1|err|exceeds the archive: truncated at byte 808|info big.gxi"
  "1|err|exceeds the archive|list big.gxi"
  "1|out|^BIG.PCX +792 +2147483647 +1$|list big.gxi"
  "1|err|truncated at byte 100 .an animation's header is 128 bytes|flc cut.flc cutframes"
  "1|err|truncated at byte [0-9]+: frame 1 at byte 128 says 16777216 bytes|flc long.flc longframes"
  "1|err|truncated at byte 1000: [0-9]+ bytes of image data cannot hold 480 scan lines|pcx short.pcx x.png"
  "1|err|bad.pcx: not a PCX picture|pcx bad.pcx x.png"
  "1|err|click1.wav: the member is not marked as a PCX picture .kind 0.|pcx $data/slots.gxi:click1.wav x.png"
  "1|err|not an 8-bit indexed picture .colour type 2|import vantit-rgb.png x.pcx"
  "1|err|not a PNG picture|import vantit.pcx x.pcx"
  "1|err|frame-0001.png is 170 x 109 but $data/vantor.gxi:vantit.pcx is 640 x 480|import frames/frame-0001.png x.pcx --like $data/vantor.gxi:vantit.pcx"
  "1|err|blob.bin: not an archive: the directory record at byte 0 holds no member name|info blob.bin"
  # info on the six data files.
  "0|out|slots.gxi: image library archive, [0-9]+ bytes, 1 directory block, 11 members|info $data/slots.gxi"
  "0|out|^SLOTHELP.PCX .* 1  PCX picture, version 5, 640 x 464 at .0, 0., 8 bits per pixel, 1 plane, 640 bytes per line, palette: 256-colour tail|info $data/slots.gxi"
  "0|out|^CLICK1.WAV .* 0  WAV sound, format 1, 1 channel, 22050 Hz|info $data/slots.gxi"
  "0|out|^MARFONT.GXF .* 0  bitmap font, 96 glyphs|info $data/slots.gxi"
  "0|out|^VANTIT.PCX .* 1  PCX picture, version 5, 640 x 480|info $data/vantor.gxi"
  "0|out|car.FLC: FLC animation, 170 x 109, 36 frames in the header, speed 55 ms .1 tick a frame.|info $data/car.FLC"
  "0|out|^frame    1 at byte      128: .* 2 chunks: COLOR_256 BYTE_RUN$|info $data/car.FLC"
  "0|out|^frame    2 at byte .* 1 chunk: DELTA_FLC$|info $data/car.FLC"
  "0|out|^37 frames .the header's count and the ring frame.$|info $data/car.FLC"
  "0|out|car2.FLC: FLC animation, 640 x 480, 24 frames in the header, speed 110 ms .2 ticks a frame.|info $data/car2.FLC"
  "0|out|chachafm.mid: MIDI file, format 1, [0-9]+ tracks .[0-9]+ found., 480 ticks per quarter note|info $data/chachafm.mid"
  "0|out|happyfm.mid: MIDI file, format 1|info $data/happyfm.mid"
  "0|out|PCX picture, version 5, 640 x 480|info $data/vantor.gxi:slotvan1.pcx"
  "0|out|^pixels: [0-9]+ values, [0-9]+ to [0-9]+; static entries: none$|info $data/vantor.gxi:vantit.pcx"
  "0|out|PNG picture|info vantit.png"
  "1|err|truncated at byte 100|info cut.flc"
  # An offline conversion never waits for frame delays (timeout above: 120 s).
  "0|out|^37 frames$|flc slow.flc slowframes"
  "0|out|^37 frames$|flc slow.flc slowframes24 --depth 24"
  "0|out|^37 frames$|flc slow.flc memframes --flags 4"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want stream pattern args <<< "$c"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  check "$want" "$stream" "$pattern" $args
done

# Outputs: indexed by default (palette indexes kept), RGB on request, 24-bit frames RGB.
[ "$(png_size vantit.png)" = "640 x 480" ] || fail "vantit.png is $(png_size vantit.png)"
[ "$(png_colour_type vantit.png)" = 3 ] || fail "pcx output is not indexed"
[ "$(png_colour_type vantit-rgb.png)" = 2 ] || fail "pcx --rgb output is not RGB"
[ "$(png_colour_type frames/frame-0001.png)" = 3 ] || fail "8-bit flc output is not indexed"
[ "$(png_colour_type slowframes24/frame-0001.png)" = 2 ] || fail "24-bit flc output is not RGB"
[ "$(png_size frames/frame-0001.png)" = "170 x 109" ] || fail "car frame is $(png_size frames/frame-0001.png)"
[ "$(ls frames | wc -l)" -eq 37 ] || fail "car.FLC gave $(ls frames | wc -l) frames"
cmp -s frames/frame-0010.png slowframes/frame-0010.png || fail "a slow animation decodes differently"
cmp -s frames/frame-0010.png memframes/frame-0010.png || fail "playing from memory decodes differently"

# An exported picture imports back to the very same PCX file.
check 0 err "^$" import vantit.png again.pcx --like "$data/vantor.gxi:vantit.pcx"
cmp -s again.pcx vantit.pcx || fail "pcx + import does not give vantit.pcx back"

# A fitted picture (flags 0) is written through the palette the library fitted it into: the
# colours are those of the picture shown as stored. The car frame leaves many entries unused,
# so fitting renumbers its pixels.
check 0 err "^$" import frames/frame-0001.png car.pcx
check 0 err "" pcx car.pcx car-fitted.png --flags 0 --rgb
check 0 err "" pcx car.pcx car-stored.png --flags 8 --rgb
check 0 out "^pixels: [0-9]+ values, 1[0-9] to 2[0-4][0-9]; static entries: none$" info car.pcx
cmp -s car-fitted.png car-stored.png || fail "a fitted picture's PNG has other colours than the stored one"
check 0 err "" flc "$data/car.FLC" carframes --rgb
cmp -s car-stored.png carframes/frame-0001.png || fail "an imported frame shows other colours than the frame"

# Extract every member of slots.gxi, pack them again in the listed order, and compare.
check 0 out "" list "$data/slots.gxi"
members=$(awk 'NR > 1 {print $1}' "$work/out")
files=()
for m in $members; do
  name=$(echo "$m" | tr 'A-Z' 'a-z')
  check 0 err "^$" extract "$data/slots.gxi" "$name" "$name"
  files+=("$name")
done
check 0 err "^$" pack again.gxi "${files[@]}"
cmp -s again.gxi "$data/slots.gxi" || fail "extract + pack does not give slots.gxi back"

# NAME=FILE names a member; a name the archive cannot hold is refused with the archive's limit.
cp vantit.pcx title-picture-edited.pcx
check 0 err "^$" pack named.gxi dotfont.gxf=$data/vantor.gxi vantit.pcx=title-picture-edited.pcx
check 0 out "^VANTIT.PCX +[0-9]+ +[0-9]+ +1$" list named.gxi
check 0 out "^DOTFONT.GXF +[0-9]+ +[0-9]+ +0$" list named.gxi
check 1 err 'member name "title-picture-edited.pcx" has 24 characters, but the archive.s member names hold at most 12.*NAME=' \
  pack long.gxi title-picture-edited.pcx
check 1 err 'member name "a-much-too-long.pcx" has 19 characters' pack long.gxi a-much-too-long.pcx=vantit.pcx

# A PNG's size is checked on its header, before its pixels are decoded: a 16384 x 16384
# picture (a quarter of a gigabyte of pixels) is refused at once for its width.
python3 - <<'PY'
import struct, zlib
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
ihdr = struct.pack(">IIBBBBB", 16384, 16384, 8, 3, 0, 0, 0)
with open("huge.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"PLTE", bytes(768)) +
            chunk(b"IDAT", bytes(270000)) + chunk(b"IEND", b""))
PY
check 1 err "huge.png: 16384 pixels wide; the game's picture decoder takes at most 10176" import huge.png x.pcx

# "-" writes the same bytes to standard output.
"$pxtool" extract "$data/slots.gxi" click1.wav - | cmp -s - click1.wav || fail "extract to - differs"
"$pxtool" pack - "${files[@]}" | cmp -s - "$data/slots.gxi" || fail "pack to - differs"
"$pxtool" pcx "$data/vantor.gxi:vantit.pcx" - | cmp -s - vantit.png || fail "pcx to - differs"
"$pxtool" import vantit.png - | cmp -s - vantit.pcx || fail "import to - differs"
[ ! -e ./- ] || fail "a file named - was written"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "pxtool: all checks passed"

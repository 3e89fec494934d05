#!/usr/bin/env bash
# pxtool on the generated data: listing, extracting and packing round-trip byte for byte, the
# pictures and animations convert to PNGs of the right size, and every kind of bad input ends
# with a message and a non-zero exit.
#   pxtool_test.sh PXTOOL DATA_DIR
set -u
pxtool=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs pxtool expecting exit code $1; its output goes to $work/out.
expect() {
  local want=$1; shift
  "$pxtool" "$@" > "$work/out" 2>&1
  local got=$?
  [ "$got" -eq "$want" ] || fail "pxtool $* exited $got, expected $want: $(head -c 300 "$work/out")"
}

# A PNG's width and height, from its header chunk (big-endian words at bytes 16 and 20).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 " x " $5*16777216+$6*65536+$7*256+$8}'; }

# list: one line per member with name, offset, size and kind.
expect 0 list "$data/vantor.gxi"
grep -q '^SLOTVAN1.PCX .* 1$' "$work/out" || fail "list lacks SLOTVAN1.PCX of kind 1"
grep -q '^DOTFONT.GXF .* 0$' "$work/out" || fail "list lacks DOTFONT.GXF of kind 0"

# extract every member of slots.gxi, pack them again in the listed order, and compare.
expect 0 list "$data/slots.gxi"
members=$(awk 'NR > 1 {print $1}' "$work/out")
cd "$work"
for m in $members; do
  name=$(echo "$m" | tr 'A-Z' 'a-z')
  expect 0 extract "$data/slots.gxi" "$name" "$work/$name"
  files+=("$name")
done
expect 0 pack "$work/again.gxi" "${files[@]}"
cmp -s "$work/again.gxi" "$data/slots.gxi" || fail "extract + pack does not give slots.gxi back"

# pictures and animations become PNGs of their own size.
expect 0 pcx "$data/vantor.gxi:slotvan1.pcx" "$work/machine.png"
[ "$(png_size "$work/machine.png")" = "640 x 480" ] || fail "machine.png is $(png_size "$work/machine.png")"
expect 0 pcx "$work/slothelp.pcx" "$work/help.png" --flags 11
expect 0 flc "$data/car.FLC" "$work/frames"
[ "$(png_size "$work/frames/frame-0001.png")" = "170 x 109" ] || fail "car frame size"
[ "$(ls "$work/frames" | wc -l)" -gt 10 ] || fail "car.FLC gave too few frames"

# bad input: missing files, damaged data, bad arguments.
head -c 100 "$data/car.FLC" > "$work/cut.flc"
printf 'not a picture at all' > "$work/bad.pcx"
expect 1 list "$work/missing.gxi"
expect 1 extract "$data/slots.gxi" nosuch.wav "$work/x"
expect 1 flc "$work/cut.flc" "$work/cutframes"
expect 1 pcx "$work/bad.pcx" "$work/bad.png"
expect 2 frobnicate
expect 2 pcx "$work/slothelp.pcx"
expect 2 flc "$data/car.FLC" "$work/f2" --depth 12

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "pxtool: all checks passed"

#!/usr/bin/env bash
# vantorel-par's command line: help, version, the JSON object's fields, both plot formats, and
# bad options ending with a message and a non-zero exit.
#   par_cli_test.sh VANTOREL_PAR VERSION
set -u
par=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect() {
  local want=$1; shift
  "$par" "$@" > "$work/out" 2> "$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "vantorel-par $* exited $got, expected $want: $(head -c 300 "$work/err")"
}

expect 0 --help
grep -q -- '--car-value N' "$work/out" || fail "--help does not list --car-value"
expect 0 -h
expect 0 --version
[ "$(cat "$work/out")" = "vantorel-par $version" ] || fail "--version printed $(cat "$work/out")"

for bad in "--car-value -1" "--car-value 12x" "--spins 5" "--spins 100000001" "--seed nine" "--frobnicate" "extra"; do
  # shellcheck disable=SC2086
  expect 2 $bad
  [ -s "$work/err" ] || fail "vantorel-par $bad gave no message"
done
expect 1 --spins 0 --plot "$work/picture.gif"
grep -q 'svg or .png' "$work/err" || fail "a plot name of another kind is not refused clearly"
expect 1 --spins 0 --plot "$work/no/such/dir/p.png"

expect 0 --spins 0
grep -q '^3 .*2000 spins' "$work/out" || fail "the text sheet lacks the three-coin jackpot cycle"
grep -q '^Symbols: 0 blank, 1 single bar, 2 double bar, 3 triple bar, 4 seven, 5 jackpot\.$' "$work/out" ||
  fail "the text sheet does not name the symbols"
grep -q '^  5 5 5 (three jackpots) .* car ' "$work/out" || fail "the pay-table rows are not named by symbol"

expect 0 --json --spins 20000 --plot "$work/p.png"
cp "$work/out" "$work/sheet.json"
[ "$(head -c 8 "$work/p.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "--plot FILE.png did not write a PNG"
expect 0 --spins 10000 --car-value 20000 --plot "$work/p.svg"
grep -q '<svg' "$work/p.svg" || fail "--plot FILE.svg did not write an SVG"
grep -q 'counted as 20000 coins' "$work/out" || fail "--car-value is not shown in the sheet"

if command -v python3 > /dev/null; then
  python3 - "$work/sheet.json" <<'PY' || fail "the JSON sheet lacks fields or has wrong ones"
import json, sys
sheet = json.load(open(sys.argv[1]))
bets = sheet["bets"]
assert [b["coins"] for b in bets] == [1, 2, 3]
for b in bets:
    for key in ("rtp", "hit_frequency", "sd", "volatility_index"):
        assert isinstance(b[key], float) and b[key] > 0, key
    assert 0 < b["hit_frequency"] < 1
    assert abs(b["volatility_index"] - 1.645 * b["sd"]) < 1e-9
    assert sum(c["combinations"] for c in b["combinations"]) == 8000
    assert abs(sum(c["contribution"] for c in b["combinations"]) - b["rtp"]) < 1e-12
assert bets[0]["jackpot_cycle"] is None and bets[1]["jackpot_cycle"] is None
assert bets[2]["jackpot_cycle"] == 2000
assert sheet["symbols"] == {"0": "blank", "1": "single bar", "2": "double bar",
                            "3": "triple bar", "4": "seven", "5": "jackpot"}
rows = {c["row"]: c["symbols"] for c in bets[2]["combinations"]}
assert rows["0 0 0"] == "three blanks" and rows["5 5 5"] == "three jackpots", rows
assert sheet["markov"]["stationary_uniform"] is True
assert sheet["simulation"]["spins"] == 20000
PY
else
  echo "python3 not found: the JSON fields are not checked"
fi

[ "$failures" -eq 0 ] || exit 1
echo "all vantorel-par command-line checks passed"

#!/usr/bin/env bash
# Takes the README's screenshots of the real game on a private X server: starts Xvfb, drives the
# game with xdotool, shoots with ImageMagick and keeps each screen as a 256-colour PNG here.
#   docs/make-screenshots.sh [GAME [PXTOOL [DATADIR]]]
# GAME and PXTOOL default to the installed programs (on the search path, else in /usr/games),
# DATADIR to the installed data.
set -euo pipefail
docs=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
game=${1:-$(command -v vantorel || echo /usr/games/vantorel)}
pxtool=${2:-$(command -v pxtool || echo /usr/games/pxtool)}
data=${3:-/usr/share/games/vantorel}
work=$(mktemp -d)
# The game's bankroll and runtime files go to the scratch directory, not the user's.
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 2> "$work/xvfb.log" &
xvfb=$!
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2> /dev/null || true
    kill "$xvfb" 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# The window opens centred: (1024 - 640) / 2, (768 - 480) / 2.
shot() {
    import -window root "$work/root.png"
    convert "$work/root.png" -crop 640x480+192+144 +repage -colors 256 "PNG8:$docs/$1.png"
}
move() { xdotool mousemove --window "$window" "$1" "$2"; }
# An overlay goes away when the pointer leaves the menu row.
close_overlay() { move 320 5; sleep 0.3; move 320 300; sleep 0.5; }

(cd "$work" && exec "$game") &
game_pid=$!
window=$(xdotool search --sync --name '^Vantorel$' | head -n1)
xdotool windowfocus --sync "$window"
move 320 300
sleep 1
shot title
xdotool key space; sleep 1; shot machine
move 320 5; sleep 0.5; shot menu-bar
xdotool key a; sleep 0.5; shot about; close_overlay
xdotool key h; sleep 1; shot help; close_overlay
xdotool key b; sleep 0.5; shot bankroll; close_overlay
# 41 idle ticks (about 2.3 s), then the message scrolls in.
sleep 6; shot marquee
xdotool key c; sleep 0.9; shot car-drive
sleep 3
xdotool key Escape; sleep 2; shot farewell
wait "$game_pid"; game_pid=

# A jackpot cannot be keyed in: take a frame of its animation instead.
"$pxtool" flc "$data/car2.FLC" "$work/show" > /dev/null
convert "$work/show/frame-0008.png" -colors 256 "PNG8:$docs/jackpot-show.png"
ls -l "$docs"/*.png

#!/usr/bin/env bash
# The window's view on a real X server (Xvfb, 1920 x 1080) with a window manager (Openbox):
#  1. the first start opens 640 x 480, centred; Ctrl+Plus makes it 1280 x 960, centred, and
#     writes settings.ini; after Esc the next start opens at 1280 x 960; Ctrl+0 goes back;
#  2. a settings.ini holding only a damaged line starts at 640 x 480 with one line on stderr;
#  3. a display of 192 dots per inch opens the first start at 2x, the picture pixel-doubled;
#  4. so does a desktop scaled to 200 % (Xft.dpi), unless GDK_SCALE says otherwise.
#   tests/install/view_test.sh GAME DATA_DIR
# Exits 77 (skipped) where Xvfb, Openbox, xdotool or ImageMagick is missing.
set -euo pipefail

game=$(realpath "$1")
data=$(cd "$2" && pwd)
for tool in Xvfb openbox xdotool import compare; do
  command -v "$tool" > /dev/null || { echo "needs $tool"; exit 77; }
done
work=$(mktemp -d /tmp/vantorel-view.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${VANTOREL_KEEP_VIEW_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A private X server of that resolution (dots per inch) with Openbox on it.
start_x() {
  local dpi=$1 file=$work/display-$1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi "$dpi" -nolisten tcp 3> "$file" 2> /dev/null &
  pids+=($!)
  for _ in $(seq 1 100); do [ -s "$file" ] && break; sleep 0.1; done
  [ -s "$file" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$file")
  openbox > /dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

mkdir -p "$work/home" "$work/run" "$work/here"
chmod 700 "$work/run"
while IFS= read -r f; do cp "$data/$f" "$work/here/"; done < "$data/../data-files.txt"
game_pid=""
# Starts the game (extra environment as arguments) and waits for its window.
start_game() {
  (cd "$work/here" && exec env -u XDG_CONFIG_HOME -u SDL_VIDEODRIVER HOME="$work/home" \
     XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy "$@" "$game" /M > "$work/out.log" 2> "$work/err.log") &
  game_pid=$!
  pids+=("$game_pid")
  window=""
  for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "the game's window did not appear"
  sleep 1
}
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "${WIDTH}x${HEIGHT}+$X+$Y"
}
expect_geometry() {
  local got
  got=$(geometry)
  [ "$got" = "$1" ] || fail "$2: the window is $got, not $1"
  echo "$2: $got"
}
# Esc, and a second key that cuts the farewell picture short.
quit_game() {
  xdotool windowfocus --sync "$window" key Escape
  sleep 0.5
  xdotool key Escape 2>/dev/null || true
  for _ in $(seq 1 300); do kill -0 "$game_pid" 2>/dev/null || return 0; sleep 0.1; done
  fail "the game did not close after Esc"
}
settings=$work/home/.config/vantorel/settings.ini

# --- 1. Ctrl+Plus, kept for the next start -------------------------------------------------------
start_x 96
start_game
expect_geometry 640x480+640+300 "first start"
[ ! -e "$settings" ] || fail "settings.ini written before the view changed"
xdotool windowfocus --sync "$window" key ctrl+plus
sleep 1
expect_geometry 1280x960+320+60 "after Ctrl+Plus"
grep -qx 'scale=2' "$settings" || fail "settings.ini holds: $(cat "$settings")"
# 3x does not fit 1080 rows: the window stays.
xdotool key ctrl+plus
sleep 0.5
expect_geometry 1280x960+320+60 "Ctrl+Plus at the largest"
quit_game
start_game
expect_geometry 1280x960+320+60 "restarted"
xdotool windowfocus --sync "$window" key ctrl+0
sleep 1
expect_geometry 640x480+640+300 "after Ctrl+0"
grep -qx 'scale=1' "$settings" || fail "settings.ini holds: $(cat "$settings")"
quit_game

# --- 2. A damaged settings file -------------------------------------------------------------------
printf 'scale=\001\377\n' > "$settings"
start_game
expect_geometry 640x480+640+300 "damaged settings.ini"
[ "$(wc -l < "$work/err.log")" = "1" ] || fail "stderr: $(cat "$work/err.log")"
grep -q 'settings.ini' "$work/err.log" || fail "stderr: $(cat "$work/err.log")"
echo "stderr: $(cat "$work/err.log")"
# The reference for 3: the title at 1x.
import -window root -crop 640x480+640+300 +repage "$work/title-1x.png"
quit_game

# --- 3. 192 dots per inch -------------------------------------------------------------------------
rm -f "$settings"
start_x 192
# SDL takes the resolution from the core X screen (Xvfb's RandR outputs give no size).
start_game SDL_VIDEO_X11_XRANDR=0
expect_geometry 1280x960+320+60 "first start at 192 dpi"
import -window root -crop 1280x960+320+60 +repage "$work/title-2x.png"
convert "$work/title-1x.png" -sample 200% "$work/expected-2x.png"
diff=$(compare -metric AE "$work/expected-2x.png" "$work/title-2x.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "the 2x title differs from the 1x one doubled in $diff pixels"
echo "the 2x title is the 1x one pixel-doubled"
[ ! -e "$settings" ] || fail "settings.ini written without a change of view"
quit_game

# --- 4. The desktop's scaling setting ---------------------------------------------------------------
# A desktop at 200 % tells X programs so in the Xft.dpi resource, whatever the monitor measures;
# GTK's GDK_SCALE, where the player set it, comes first.
start_x 96
echo 'Xft.dpi: 192' | xrdb -merge
start_game SDL_VIDEO_X11_XRANDR=0
expect_geometry 1280x960+320+60 "first start with Xft.dpi at 192"
quit_game
start_game SDL_VIDEO_X11_XRANDR=0 GDK_SCALE=1
expect_geometry 640x480+640+300 "GDK_SCALE=1 with Xft.dpi at 192"
quit_game
[ ! -e "$settings" ] || fail "settings.ini written without a change of view"
echo "view test passed"

#!/usr/bin/env bash
# The real Windows game under Wine on a virtual X server, against the Linux game as reference:
#  1. the Linux build's title screen, captured from its window (the reference);
#  2. the Windows game with the stand-in lobby: its title equals the reference pixel for pixel,
#     space then 3 plays a three-coin spin, Esc closes it, the lobby got 88 (with a handle),
#     77, 3 and 99 in that order (after sending the game its own 99 and 88), and slots.dat holds games 1 and action 3; its start-up time
#     and its idle processor use over 10 s are printed;
#  3. the Windows game beside a hung lobby, in the Alt+Enter fullscreen view: the picture is
#     the reference scaled by a whole factor with black around it, and Esc still closes the
#     game (the lobby's sends time out instead of blocking);
#  4. at a display resolution of 192 dpi (LogPixels) the game opens 1280 x 960, centred, the
#     reference pixel-doubled, and Ctrl+Minus makes it 640 x 480, kept in settings.ini.
#
#   tests/windows/gui_test.sh LINUX_BUILD WINDOWS_BUILD
# DISPLAY (a screen of 1600 x 1000) and WINEPREFIX must be set (scripts/test-windows does it).
set -euo pipefail

linux_build=$(cd "$1" && pwd)
win_build=$(cd "$2" && pwd)
wine=${VANTOREL_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine)
work=$(mktemp -d /tmp/vantorel-gui.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${VANTOREL_KEEP_GUI_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

now() { date +%s.%N; }
elapsed() { echo "$(now) - $1" | bc; }

# The X window of a title, once it is mapped.
wait_window() {
  local title=$1 seconds=$2 id=""
  for _ in $(seq 1 $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Captures the 640 x 480 window at its place on the screen.
capture() {
  local id=$1 out=$2 x y
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "640x480+$X+$Y" +repage "$out"
}

differing_pixels() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Waits for a process to end; 1 when it is still running after that many seconds.
wait_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Processor time (user + system, in clock ticks) of a process so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

data_dir() {
  mkdir -p "$1"
  while IFS= read -r f; do cp "$win_build/data/$f" "$1/"; done < "$linux_build/data-files.txt"
}

# The process of an .exe started under Wine, by its full path (other programs on the machine
# are not ours to look at).
windows_pid() {
  local exe=$1 pid=""
  for _ in $(seq 1 50); do
    pid=$(pgrep -f -- "$exe" | head -1 || true)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.1
  done
  return 1
}

# --- 1. The Linux reference --------------------------------------------------------------------
mkdir -p "$work/linux"
while IFS= read -r f; do cp "$linux_build/data/$f" "$work/linux/"; done < "$linux_build/data-files.txt"
(cd "$work/linux" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$linux_build/shell/vantorel" /M /S \
   > "$work/linux.log" 2>&1) &
linux_pid=$!
pids+=("$linux_pid")
id=$(wait_window Vantorel 20) || fail "the Linux game's window did not appear"
sleep 2
capture "$id" "$work/reference.png"
kill -TERM "$linux_pid"
wait_exit "$linux_pid" 20 || fail "the Linux game did not end on SIGTERM"

# --- 2. The Windows game with the lobby ----------------------------------------------------------
data_dir "$work/win"
"$wine" "$win_build/tools/lobby/vantorel-lobby.exe" --send99 --send88 --exit-on-close \
  --timeout 120 > "$work/lobby.log" 2> "$work/lobby.err" &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^ready' "$work/lobby.log" && break; sleep 0.1; done
grep -q '^ready' "$work/lobby.log" || fail "the lobby did not start"

start=$(now)
(cd "$work/win" && exec "$wine" "$win_build/shell/vantorel.exe" > "$work/game.log" 2>&1) &
pids+=($!)
id=$(wait_window Vantorel 30) || fail "the Windows game's window did not appear"
window_time=$(elapsed "$start")
game_pid=$(windows_pid "$win_build/shell/vantorel.exe") || fail "no process of the Windows game"
# The title is shown once its picture is complete; until then it differs.
same=""
for _ in $(seq 1 60); do
  capture "$id" "$work/title.png"
  diff=$(differing_pixels "$work/reference.png" "$work/title.png")
  [ "$diff" = "0" ] && { same=1; break; }
  sleep 0.25
done
title_time=$(elapsed "$start")
[ -n "$same" ] || fail "the Windows title differs from the Linux one in $diff pixels"
echo "title screen equals the Linux one pixel for pixel"
echo "start-up under Wine: window after ${window_time} s, title complete after ${title_time} s"

xdotool mousemove --window "$id" 320 300
sleep 0.3
xdotool key space
sleep 1.5
xdotool key 3
# The spin takes 3 to 5 seconds, the count-up of a win a little more.
sleep 9
capture "$id" "$work/played.png"
[ "$(differing_pixels "$work/reference.png" "$work/played.png")" != "0" ] ||
  fail "the machine did not come up"

# Idle: the machine on screen, the marquee scrolling, nothing pressed.
before=$(cpu_ticks "$game_pid")
server=""
for p in $(pgrep -x wineserver || true); do
  tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$p
done
server_before=$([ -n "$server" ] && cpu_ticks "$server" || echo 0)
sleep 10
after=$(cpu_ticks "$game_pid")
server_after=$([ -n "$server" ] && cpu_ticks "$server" || echo 0)
hz=$(getconf CLK_TCK)
echo "idle over 10 s: game $(echo "scale=1; ($after - $before) * 100 / ($hz * 10)" | bc) % of a core," \
     "wineserver $(echo "scale=1; ($server_after - $server_before) * 100 / ($hz * 10)" | bc) %"

xdotool key Escape
wait_exit "$game_pid" 40 || fail "the Windows game did not close after Esc"
sleep 0.5
echo "lobby received:"; grep '^recv' "$work/lobby.log" | sed 's/^/  /'
lparam=$(awk '$1 == "recv" && $2 == 88 {print $3; exit}' "$work/lobby.log")
[ -n "$lparam" ] && [ "$lparam" != "0" ] || fail "no start notice with the game's handle"
got=$(awk '$1 == "recv" {printf "%s%s", sep, $2; sep = " "}' "$work/lobby.log")
[ "$got" = "88 77 3 99" ] || fail "lobby messages '$got', expected '88 77 3 99'"
# The lobby's own 99 (its handle) and 88 (to the front) reached the game, which answered them.
grep -qx 'sent 99 ok' "$work/lobby.log" && grep -qx 'sent 88 ok' "$work/lobby.log" ||
  fail "the lobby could not send the game 99 and 88: $(grep '^sent' "$work/lobby.log" | tr '\n' ' ')"
[ "$(stat -c %s "$work/win/slots.dat")" = "100" ] || fail "slots.dat is not 100 bytes"
games=$(od -A n -t d4 -j 24 -N 4 "$work/win/slots.dat" | tr -d ' ')
action=$(od -A n -t d4 -j 48 -N 4 "$work/win/slots.dat" | tr -d ' ')
[ "$games" = "1" ] && [ "$action" = "3" ] || fail "slots.dat holds games $games, action $action"
echo "slots.dat: games 1, action 3"

# --- 3. A hung lobby, the fullscreen view ---------------------------------------------------------
data_dir "$work/hung"
"$wine" "$win_build/tools/lobby/vantorel-lobby.exe" --hang --timeout 120 \
  > "$work/hung.log" 2> "$work/hung.err" &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^ready' "$work/hung.log" && break; sleep 0.1; done
(cd "$work/hung" && exec "$wine" "$win_build/shell/vantorel.exe" /M > "$work/game2.log" 2>&1) &
pids+=($!)
id=$(wait_window Vantorel 30) || fail "the Windows game's window did not appear beside a hung lobby"
game_pid=$(windows_pid "$win_build/shell/vantorel.exe") || fail "no process of the Windows game"
xdotool mousemove --window "$id" 320 300
sleep 2
xdotool key alt+Return
sleep 2
import -window root "$work/screen.png"
read -r screen_w screen_h < <(identify -format '%w %h\n' "$work/screen.png")
scale=$(( screen_w / 640 < screen_h / 480 ? screen_w / 640 : screen_h / 480 ))
off_x=$(( (screen_w - 640 * scale) / 2 )); off_y=$(( (screen_h - 480 * scale) / 2 ))
convert "$work/screen.png" -crop "$((640 * scale))x$((480 * scale))+$off_x+$off_y" +repage \
  -sample 640x480 "$work/fullscreen.png"
diff=$(differing_pixels "$work/reference.png" "$work/fullscreen.png")
[ "$diff" = "0" ] || fail "the fullscreen picture differs from the title in $diff pixels"
# Everything around the picture is black.
border=$(convert "$work/screen.png" -fill black -draw \
  "rectangle $off_x,$off_y $((off_x + 640 * scale - 1)),$((off_y + 480 * scale - 1))" \
  -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
[ "$border" = "0" ] || fail "the border around the fullscreen picture is not black"
echo "fullscreen: the title at ${scale}x on ${screen_w}x${screen_h}, black around it"

start=$(now)
xdotool key Escape
wait_exit "$game_pid" 40 || fail "the game did not close beside a hung lobby"
echo "closed beside a hung lobby after $(elapsed "$start") s (the farewell picture takes 10 s)"
got=$(awk '$1 == "recv" {printf "%s%s", sep, $2; sep = " "}' "$work/hung.log")
[ "$got" = "88" ] || fail "the hung lobby printed '$got'"
[ "$(stat -c %s "$work/hung/slots.dat")" = "100" ] || fail "no bankroll saved beside a hung lobby"
# --- 4. A display at 200 % (LogPixels 192) -------------------------------------------------------
# The first start opens at 2x, centred, the picture the reference pixel-doubled; Ctrl+Minus
# makes it 1x and keeps that in %APPDATA%\Vantorel\settings.ini.
appdata_settings() { find "$WINEPREFIX/drive_c/users" -path '*/Vantorel/settings.ini' 2>/dev/null | head -1; }
rm -f "$(appdata_settings)"
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f > /dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p 60
data_dir "$work/dpi"
(cd "$work/dpi" && exec "$wine" "$win_build/shell/vantorel.exe" /M /S > "$work/game3.log" 2>&1) &
pids+=($!)
id=$(wait_window Vantorel 30) || fail "the Windows game's window did not appear at 192 dpi"
game_pid=$(windows_pid "$win_build/shell/vantorel.exe") || fail "no process of the Windows game"
eval "$(xdotool getwindowgeometry --shell "$id")"
[ "${WIDTH}x${HEIGHT}+$X+$Y" = "1280x960+160+20" ] ||
  fail "at 192 dpi the window is ${WIDTH}x${HEIGHT}+$X+$Y, not 1280x960+160+20"
convert "$work/reference.png" -sample 200% "$work/reference-2x.png"
same=""
for _ in $(seq 1 60); do
  import -window root -crop "1280x960+$X+$Y" +repage "$work/title-2x.png"
  diff=$(differing_pixels "$work/reference-2x.png" "$work/title-2x.png")
  [ "$diff" = "0" ] && { same=1; break; }
  sleep 0.25
done
[ -n "$same" ] || fail "the 2x title differs from the Linux one doubled in $diff pixels"
echo "at 192 dpi: a 1280 x 960 window, centred, the Linux title pixel-doubled"
xdotool mousemove --window "$id" 640 600
xdotool key ctrl+minus
sleep 1
eval "$(xdotool getwindowgeometry --shell "$id")"
[ "${WIDTH}x${HEIGHT}+$X+$Y" = "640x480+480+260" ] ||
  fail "after Ctrl+Minus the window is ${WIDTH}x${HEIGHT}+$X+$Y, not 640x480+480+260"
grep -q '^scale=1' "$(appdata_settings)" || fail "no scale=1 in %APPDATA%\\Vantorel\\settings.ini"
echo "Ctrl+Minus: 640 x 480, kept in %APPDATA%\\Vantorel\\settings.ini"
xdotool key Escape
sleep 0.5
xdotool key Escape
wait_exit "$game_pid" 40 || fail "the game did not close at 192 dpi"
rm -f "$(appdata_settings)"
"$wine" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f > /dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p 60
echo "gui test passed"
